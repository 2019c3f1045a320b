#pragma once
// Signatures and edit stamps of own items (DSI), the icon of an item in the main tree after its
// level changed, and the rule that keeps an assembly out of its own sub-tree.

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>

class QObject;

class cTreeView;

namespace mMain {

// DSI.Signature of the item, -1 when there is none. Names (when given) becomes the signers by level:
// Names[0] Razrab (level 2), Names[1] Prov (3), Names[2] Utv (4); empty texts for Null or no row.
int GetSignature(qint64 ID, std::array<QString, 3>* Names = nullptr);
// Signer of a level (2, 3, 4) out of the array GetSignature fills.
inline const QString& SignerOf(const std::array<QString, 3>& Names, int Level)
{
    return Names.at(size_t(Level - 2));
}

// 1 -> 0 when NewLevel is 0 and CurLevel 1; raises the level when NewLevel is higher; for NewLevel
// 2, 3, 4 writes that level's signer (the user) and day (today) and returns true.
bool SetSignature(qint64 ID, int CurLevel, int NewLevel);

// After the caller added lines to the specification ID at Level: moves the level as an editor's
// addition does (0 -> 1) and keeps Level in step.
void RaiseAfterLinesAdded(qint64 ID, int& Level);

// After lines were added (EditKind 1) or deleted (2) inside the caller's transaction: stamps the
// editor and day, moves the level 0 -> 1 on an addition and back to 0 (signers cleared) when a
// deletion emptied the specification, refreshes SubAssm for Type 1 and the tree icon. Error 100
// "SetAssmEditData" when the item is gone.
void SetAssmEditData(qint64 ID, int EditKind, int Type);
// The stamp without a level change; false when the item is gone.
bool SetAssmEditStamp(qint64 ID);

// Refreshes the item's icon in the main window's tree (Svc().MainTree), if it shows that kind.
void UpdateTVItemIcon(qint64 ID, int Type, int Level, int PlusMinus);

// ---- insert rules of sub-assemblies
// All (AssmID, PartID) pairs of SpecDSI, read once for a walk and indexed by AssmID.
class SpecPairs {
public:
    void Load();                                   // "SELECT AssmID,PartID FROM SpecDSI"
    void Add(qint64 AssmID, qint64 PartID);        // for callers that hold pairs already
    const QList<qint64>& PartsOf(qint64 AssmID) const;

private:
    QHash<qint64, QList<qint64>> m_parts;
};

// "" when the sub-assembly may become a line of the assembly, else the first failed rule's text;
// with RaiseErr the text is raised as error 100 instead.
QString CheckSubAssmInsert(qint64 SubID, qint64 AssmID, int SubLevel, int AssmLevel, bool RaiseErr);
// True when a line reachable from NodeID has PartID TargetID. Every item is entered once, so a
// cycle already stored in the lines ends the walk instead of running for ever.
bool IsInSubTree(qint64 NodeID, qint64 TargetID, const SpecPairs& Pairs);

} // namespace mMain
