-- Specification lines and technological data.
-- AssmID is the owning DSI item. In SpecDSI PartID is a DSI item, in SpcK, SpcR, SpcM and
-- SpcC it is a replacement-table row (D28K, D28R, D28M, SpcC also points at D28M rows).
-- PozN: at most 5 characters, "0" or "-" means no position.

CREATE TABLE SpecDSI (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    AssmID      INTEGER,
    PartID      INTEGER,
    PozN        TEXT(5)  COLLATE JETNOCASE,
    Amount      INTEGER,
    DescriptSpc TEXT(50) COLLATE JETNOCASE
);
CREATE INDEX SpecDSI_AssmID_PartID ON SpecDSI (AssmID, PartID);
CREATE INDEX SpecDSI_PartID ON SpecDSI (PartID);

CREATE TABLE SpcK (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    AssmID      INTEGER,
    PartID      INTEGER,
    PozN        TEXT(5)  COLLATE JETNOCASE,
    Amount      INTEGER,
    DescriptSpc TEXT(50) COLLATE JETNOCASE
);
CREATE INDEX SpcK_AssmID_PartID ON SpcK (AssmID, PartID);
CREATE INDEX SpcK_PartID ON SpcK (PartID);

-- One row per positional designator, a designator is unique within its assembly.
CREATE TABLE SpcR (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    AssmID      INTEGER,
    PartID      INTEGER,
    PozN        TEXT(5)  COLLATE JETNOCASE,
    RefDes      TEXT(50) COLLATE JETNOCASE,
    DescriptSpc TEXT(50) COLLATE JETNOCASE
);
CREATE UNIQUE INDEX SpcR_AssmID_RefDes ON SpcR (AssmID, RefDes);
CREATE INDEX SpcR_AssmID_PartID ON SpcR (AssmID, PartID);
CREATE INDEX SpcR_PartID ON SpcR (PartID);

-- Materials of an assembly, Amount is in the line's unit MU.
CREATE TABLE SpcM (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    AssmID      INTEGER,
    PartID      INTEGER,
    PozN        TEXT(5)  COLLATE JETNOCASE,
    Amount      REAL,
    MU          TEXT(50) COLLATE JETNOCASE,
    DescriptSpc TEXT(50) COLLATE JETNOCASE
);
CREATE INDEX SpcM_AssmID_PartID ON SpcM (AssmID, PartID);
CREATE INDEX SpcM_PartID ON SpcM (PartID);

-- Materials of a part (AssmID is the part), no position.
CREATE TABLE SpcC (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    AssmID      INTEGER,
    PartID      INTEGER,
    Amount      REAL,
    MU          TEXT(50) COLLATE JETNOCASE,
    DescriptSpc TEXT(50) COLLATE JETNOCASE
);
CREATE INDEX SpcC_AssmID_PartID ON SpcC (AssmID, PartID);
CREATE INDEX SpcC_PartID ON SpcC (PartID);

-- Technological data of an assembly (SpcID = DSI.ID): at most one row each.
CREATE TABLE TechDataD (
    SpcID       INTEGER NOT NULL,
    Trud        REAL,
    TechDsc     TEXT(50) COLLATE JETNOCASE,
    PRIMARY KEY (SpcID)
);

-- Technological data of a material line (SpcID = SpcM.ID / SpcC.ID): at most one row each.
-- MassaZ is the norm per unit of the line, in MU. LWH holds length, width and height in mm.
CREATE TABLE TechDataM (
    SpcID       INTEGER NOT NULL,
    Trud        REAL,
    MassaZ      REAL,
    MU          TEXT(50) COLLATE JETNOCASE,
    Zagotovka   TEXT(32) COLLATE JETNOCASE,
    TechDsc     TEXT(50) COLLATE JETNOCASE,
    LWH         TEXT(17) COLLATE JETNOCASE,
    PRIMARY KEY (SpcID)
);

CREATE TABLE TechDataC (
    SpcID       INTEGER NOT NULL,
    Trud        REAL,
    MassaZ      REAL,
    MU          TEXT(50) COLLATE JETNOCASE,
    Zagotovka   TEXT(32) COLLATE JETNOCASE,
    TechDsc     TEXT(50) COLLATE JETNOCASE,
    LWH         TEXT(17) COLLATE JETNOCASE,
    PRIMARY KEY (SpcID)
);
