#pragma once
// One error type for the engine layer and the program: a number and a text, as the error handlers
// of the windows show them (the engine's numbers 3021, 3022, 3029, …; the program's own 1, 100, …).

#include <QString>
#include <QByteArray>
#include <exception>

namespace osl {

class Error : public std::exception {
public:
    Error(int number, QString description, QString source = {})
        : m_number(number), m_description(std::move(description)), m_source(std::move(source)),
          m_what(m_description.toUtf8()) {}
    int number() const noexcept { return m_number; }
    const QString& description() const noexcept { return m_description; }
    const QString& source() const noexcept { return m_source; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_description;
    QString m_source;
    QByteArray m_what;
};

} // namespace osl
