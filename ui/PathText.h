// Paths between Qt's text and the store's paths, which are the system's own bytes on POSIX
// systems (a name need not be UTF-8 there) and UTF-8 on Windows (where QFile::encodeName would
// give the ANSI code page, which cannot hold every name).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

inline std::string StorePath(const QString& path) {
#ifdef _WIN32
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

inline QString QtPath(const std::string& path) {
#ifdef _WIN32
    return QString::fromStdString(path);
#else
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}
