#pragma once
// The one reading of a number the user types into a box or a cell, and the key filter that keeps a
// box to that form while typing.

#include <QString>

class QLineEdit;

namespace mMain {

// A typed number: digits with at most one decimal separator, a point or a comma alike, and blanks
// around it; with AllowDecimal false digits only. No sign, exponent, group separator, NaN or
// infinity; an empty text is no number. False, with Value untouched, for anything else.
bool ReadTypedNumber(const QString& Text, double& Value, bool AllowDecimal = true);
// The message of a refused number: the field's name and the accepted form.
QString TypedNumberRefusal(const QString& Field, bool AllowDecimal = true);
// The value of a typed number; a refused text raises an error whose description is
// TypedNumberRefusal(Field, AllowDecimal).
double TypedNumber(const QString& Text, const QString& Field, bool AllowDecimal = true);

// mMain::FilterNumKey for a box that already holds text: a separator is dropped when the text that
// stays (the selection is replaced) already has one; control codes (the box's Ctrl commands) pass.
// Where a whole number is wanted a separator is kept as typed: the box's commit refuses the text
// (ReadTypedNumber with AllowDecimal false), never a number without it.
int FilterNumKeyIn(const QLineEdit& Box, int KeyAscii, bool AllowDecimal);

} // namespace mMain
