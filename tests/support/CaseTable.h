// Tables of named cases for parameterised tests: the case's name names the test, and is what
// GoogleTest prints for the case, so that test names stay the same from build to build.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

struct NamedCase {
    const char* Name;
    // A stream operator, not PrintTo: GoogleTest's own PrintTo template would win over one for
    // the base class, and print a derived case as raw bytes, heap addresses and all.
    friend std::ostream& operator<<(std::ostream& out, const NamedCase& c) { return out << c.Name; }
};

struct ByCaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.Name;
    }
};
