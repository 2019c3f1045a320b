#pragma once
// The logins of the six role groups of the office, each with its role account, and the passwords
// the tests give them.

#include <QString>

struct OfficeLogin {
    const char* name;
    const char* group;
};
inline const OfficeLogin kOfficeLogins[] = {{"ivanov", "Konstr"},   {"petrov", "AdvKonstr"}, {"sidorova", "Radist"},
                                            {"kuznetsov", "Buyer"}, {"smirnov", "Chief"},    {"volkova", "Technolog"}};

inline QString OfficePassword(const QString& login) { return login + QStringLiteral("-pw"); }
