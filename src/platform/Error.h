#pragma once
// One error type for the engine layer and the program: a number and a text, as the error handlers
// of the windows show them (the engine's numbers 3021, 3022, 3029, …; the program's own 1, 100, …).

#include <QString>
#include <QByteArray>
#include <exception>
#include <new>
#include <stdexcept>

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

// The user's text of a run-time error that the program's helpers raise by number (type mismatch,
// subscript out of range, …); empty for a number that carries its own text.
inline QString RuntimeErrorText(int number)
{
    switch (number) {
    case 5: return QStringLiteral("Недопустимый вызов процедуры или недопустимый аргумент");
    case 6: return QStringLiteral("Переполнение");
    case 7: return QStringLiteral("Недостаточно памяти");
    case 9: return QStringLiteral("Индекс выходит за пределы допустимого диапазона");
    case 11: return QStringLiteral("Деление на ноль");
    case 13: return QStringLiteral("Несоответствие типа");
    case 53: return QStringLiteral("Файл не найден");
    case 91: return QStringLiteral("Не задана переменная объекта или переменная блока With");
    case 94: return QStringLiteral("Недопустимое использование Null");
    case 3131: return QStringLiteral("Синтаксическая ошибка в предложении FROM.");
    case 3265: return QStringLiteral("Элемент не найден в этой коллекции.");
    default: return QString();
    }
}

// A run-time error with its text.
inline Error RuntimeError(int number, QString source = {})
{
    return Error(number, RuntimeErrorText(number), std::move(source));
}

// The text of any error for the user: the library's own failures (memory, an index past the end,
// an arithmetic overflow) get the text of their run-time number, not the library's English.
inline QString Describe(const std::exception& e)
{
    if (auto* err = dynamic_cast<const Error*>(&e))
        return err->description();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return RuntimeErrorText(7);
    if (dynamic_cast<const std::out_of_range*>(&e) || dynamic_cast<const std::length_error*>(&e))
        return RuntimeErrorText(9);
    if (dynamic_cast<const std::overflow_error*>(&e) || dynamic_cast<const std::underflow_error*>(&e))
        return RuntimeErrorText(6);
    if (dynamic_cast<const std::invalid_argument*>(&e))
        return RuntimeErrorText(5);
    return QString::fromUtf8(e.what());
}

} // namespace osl
