#pragma once
// Small helpers shared by the catalogue windows.

#include "platform/Error.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"
#include "startup/mMain_Lookups.h"

#include <QComboBox>
#include <QString>

namespace catalogue_internal {

constexpr int kGreen = RGB(7, 164, 37);   // editable cell
constexpr int kGrey = RGB(63, 65, 64);    // read-only cell
constexpr int kNewBack = RGB(232, 238, 242); // unsaved row
constexpr int kImgRequired = 23;
// Key codes as the lists report them (Windows virtual keys, not Qt's).
constexpr int kVkInsert = 0x2D, kVkDelete = 0x2E, kVkF3 = 0x72, kVkF4 = 0x73, kVkF5 = 0x74;
constexpr int kImgChange = 22;
constexpr int kNoImage = 100;

inline const QString kStaleData = QStringLiteral("Данные в Редакторе не совпадают с данными в Базе");

inline qint64 IdOf(const QString& caption)
{
    bool ok = false;
    const qint64 v = caption.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// Selects the entry equal to text, else the first one.
inline void SelectEntry(QComboBox* cb, const QString& text)
{
    const int i = cb->findText(text, Qt::MatchExactly);
    cb->setCurrentIndex(i >= 0 ? i : (cb->count() > 0 ? 0 : -1));
}

// The engine's number of an error (0 for errors of other kinds).
inline int ErrNumber(const std::exception& e)
{
    const auto* err = dynamic_cast<const osl::Error*>(&e);
    return err ? err->number() : 0;
}

inline QString mMain_Lookups_ItemTable(int type) { return mMain::ItemTableOfType(type); }

} // namespace catalogue_internal
