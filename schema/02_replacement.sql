-- Replacement table: manufacturers, suppliers, statuses, external codes and the rows that
-- bind a purchased component or material to a manufacturer code, supplier and status.
-- The system rows "<>" stand in for "none": a row never holds an empty reference.

CREATE TABLE Mnf (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    MnfName     TEXT(50)  COLLATE JETNOCASE,
    Descript    TEXT(255) COLLATE JETNOCASE
);
CREATE UNIQUE INDEX Mnf_MnfName ON Mnf (MnfName);

CREATE TABLE Suppliers (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    SuppName    TEXT(50)  COLLATE JETNOCASE,
    Tel         TEXT(50)  COLLATE JETNOCASE,
    Addr        TEXT(255) COLLATE JETNOCASE,
    Contact     TEXT(50)  COLLATE JETNOCASE
);
CREATE UNIQUE INDEX Suppliers_SuppName ON Suppliers (SuppName);

CREATE TABLE Status (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    StName      TEXT(50) COLLATE JETNOCASE
);
CREATE UNIQUE INDEX Status_StName ON Status (StName);

-- Codes of the external database. flUse: 0 free, else the holder's kind
-- (2 DSI, 3 D28K, 4 D28R, 5 D28M, 7 D28C). A new code is free.
CREATE TABLE ExtDbData (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    ExtID       TEXT(50)  COLLATE JETNOCASE,
    ExtName     TEXT(255) COLLATE JETNOCASE,
    flUse       INTEGER DEFAULT 0,
    Prise       REAL DEFAULT 0
);
CREATE UNIQUE INDEX ExtDbData_ExtID ON ExtDbData (ExtID);
CREATE INDEX ExtDbData_flUse ON ExtDbData (flUse);

-- Replacement-table rows, one table per kind, all with the same columns in this order:
-- D28K (PKIK), D28R (PKIR), D28M (Material), D28C (DSIM).
-- Row key: (PKIID, MnfID, PartMnf, SuppID, PartSupp), texts compare without regard to case.
CREATE TABLE D28K (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    PKIID       INTEGER,
    MnfID       INTEGER,
    PartMnf     TEXT(50)  COLLATE JETNOCASE,
    SuppID      INTEGER,
    PartSupp    TEXT(50)  COLLATE JETNOCASE,
    StatID      INTEGER,
    Descript    TEXT(255) COLLATE JETNOCASE,
    FileSpec    TEXT(255) COLLATE JETNOCASE,
    DependComp  TEXT(255) COLLATE JETNOCASE,
    ExtIDlink   TEXT(50)  COLLATE JETNOCASE DEFAULT '<>'
);
CREATE UNIQUE INDEX D28K_Key ON D28K (PKIID, MnfID, PartMnf, SuppID, PartSupp);
CREATE INDEX D28K_MnfID ON D28K (MnfID);
CREATE INDEX D28K_SuppID ON D28K (SuppID);
CREATE INDEX D28K_PartMnf ON D28K (PartMnf);
CREATE INDEX D28K_ExtIDlink ON D28K (ExtIDlink);

CREATE TABLE D28R (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    PKIID       INTEGER,
    MnfID       INTEGER,
    PartMnf     TEXT(50)  COLLATE JETNOCASE,
    SuppID      INTEGER,
    PartSupp    TEXT(50)  COLLATE JETNOCASE,
    StatID      INTEGER,
    Descript    TEXT(255) COLLATE JETNOCASE,
    FileSpec    TEXT(255) COLLATE JETNOCASE,
    DependComp  TEXT(255) COLLATE JETNOCASE,
    ExtIDlink   TEXT(50)  COLLATE JETNOCASE DEFAULT '<>'
);
CREATE UNIQUE INDEX D28R_Key ON D28R (PKIID, MnfID, PartMnf, SuppID, PartSupp);
CREATE INDEX D28R_MnfID ON D28R (MnfID);
CREATE INDEX D28R_SuppID ON D28R (SuppID);
CREATE INDEX D28R_PartMnf ON D28R (PartMnf);
CREATE INDEX D28R_ExtIDlink ON D28R (ExtIDlink);

CREATE TABLE D28M (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    PKIID       INTEGER,
    MnfID       INTEGER,
    PartMnf     TEXT(50)  COLLATE JETNOCASE,
    SuppID      INTEGER,
    PartSupp    TEXT(50)  COLLATE JETNOCASE,
    StatID      INTEGER,
    Descript    TEXT(255) COLLATE JETNOCASE,
    FileSpec    TEXT(255) COLLATE JETNOCASE,
    DependComp  TEXT(255) COLLATE JETNOCASE,
    ExtIDlink   TEXT(50)  COLLATE JETNOCASE DEFAULT '<>'
);
CREATE UNIQUE INDEX D28M_Key ON D28M (PKIID, MnfID, PartMnf, SuppID, PartSupp);
CREATE INDEX D28M_MnfID ON D28M (MnfID);
CREATE INDEX D28M_SuppID ON D28M (SuppID);
CREATE INDEX D28M_PartMnf ON D28M (PartMnf);
CREATE INDEX D28M_ExtIDlink ON D28M (ExtIDlink);

CREATE TABLE D28C (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    PKIID       INTEGER,
    MnfID       INTEGER,
    PartMnf     TEXT(50)  COLLATE JETNOCASE,
    SuppID      INTEGER,
    PartSupp    TEXT(50)  COLLATE JETNOCASE,
    StatID      INTEGER,
    Descript    TEXT(255) COLLATE JETNOCASE,
    FileSpec    TEXT(255) COLLATE JETNOCASE,
    DependComp  TEXT(255) COLLATE JETNOCASE,
    ExtIDlink   TEXT(50)  COLLATE JETNOCASE DEFAULT '<>'
);
CREATE UNIQUE INDEX D28C_Key ON D28C (PKIID, MnfID, PartMnf, SuppID, PartSupp);
CREATE INDEX D28C_MnfID ON D28C (MnfID);
CREATE INDEX D28C_SuppID ON D28C (SuppID);
CREATE INDEX D28C_PartMnf ON D28C (PartMnf);
CREATE INDEX D28C_ExtIDlink ON D28C (ExtIDlink);
