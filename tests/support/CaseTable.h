// Tables of named cases for parameterised tests: the name prints the case and names the test.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

struct NamedCase {
    const char* Name;
    friend void PrintTo(const NamedCase& c, std::ostream* out) { *out << c.Name; }
};

struct ByCaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.Name;
    }
};
