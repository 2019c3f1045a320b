-- Change journal, messages between users and the database version.
-- Date columns hold whole Jet day numbers (Long), Time columns a time of day.

-- Change types (29 fixed rows, see seed.sql).
CREATE TABLE LogAction (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    ChangeType  TEXT(50) COLLATE JETNOCASE
);
CREATE UNIQUE INDEX LogAction_ChangeType ON LogAction (ChangeType);

-- Changes of specification lines. Isp lists the executions ("-", "-01", ...) joined by ",".
CREATE TABLE LogSpc (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    Date        INTEGER,
    Time        DATETIME,
    AssmPN      TEXT(50)  COLLATE JETNOCASE,
    AssmKN      TEXT(50)  COLLATE JETNOCASE,
    Isp         TEXT(255) COLLATE JETNOCASE,
    ActionID    INTEGER,
    PozN        TEXT(50)  COLLATE JETNOCASE,
    PartPN      TEXT(255) COLLATE JETNOCASE,
    PartKN      TEXT(255) COLLATE JETNOCASE,
    Old         TEXT(255) COLLATE JETNOCASE,
    New         TEXT(255) COLLATE JETNOCASE,
    Author      TEXT(50)  COLLATE JETNOCASE,
    SpcTabl     INTEGER,
    NomerIzv    TEXT(50)  COLLATE JETNOCASE
);
-- The day's row of a change reached directly: a kit copied journals its lines under one assembly and
-- position, which the first two columns alone leave to be read one by one.
CREATE INDEX LogSpc_Date_AssmPN ON LogSpc (Date, AssmPN, PartPN);
CREATE INDEX LogSpc_ActionID ON LogSpc (ActionID);

-- Changes of replacement-table rows. D28Tabl is the component kind (3, 4, 5, 7).
CREATE TABLE LogD28 (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    Date        INTEGER,
    PartNumb    TEXT(50)  COLLATE JETNOCASE,
    KodName     TEXT(50)  COLLATE JETNOCASE,
    MnfName     TEXT(50)  COLLATE JETNOCASE,
    MnfKod      TEXT(50)  COLLATE JETNOCASE,
    ActionID    INTEGER,
    clGroup     TEXT(50)  COLLATE JETNOCASE,
    Result      TEXT(255) COLLATE JETNOCASE,
    Author      TEXT(50)  COLLATE JETNOCASE,
    D28Tabl     INTEGER
);
CREATE INDEX LogD28_Date ON LogD28 (Date);
CREATE INDEX LogD28_ActionID ON LogD28 (ActionID);

-- Signatures put or replaced: Old is the replaced signer or "-", New the signing user.
CREATE TABLE LogSign (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    Date        INTEGER,
    PartNumb    TEXT(50) COLLATE JETNOCASE,
    KodName     TEXT(50) COLLATE JETNOCASE,
    ActionID    INTEGER,
    Old         TEXT(50) COLLATE JETNOCASE,
    New         TEXT(50) COLLATE JETNOCASE
);
CREATE INDEX LogSign_Date ON LogSign (Date);
CREATE INDEX LogSign_ActionID ON LogSign (ActionID);

-- Changes of catalogue items and analog pairs. ItemTabl: 2 DSI, else 3, 4, 5.
CREATE TABLE LogItem (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    Date        INTEGER,
    ItemID      INTEGER,
    ItemPN      TEXT(50)  COLLATE JETNOCASE,
    ItemKN      TEXT(50)  COLLATE JETNOCASE,
    ActionID    INTEGER,
    Old         TEXT(255) COLLATE JETNOCASE,
    New         TEXT(255) COLLATE JETNOCASE,
    Author      TEXT(50)  COLLATE JETNOCASE,
    ItemTabl    INTEGER,
    Time        DATETIME
);
CREATE INDEX LogItem_Date ON LogItem (Date);
CREATE INDEX LogItem_ItemID ON LogItem (ItemID);
CREATE INDEX LogItem_ActionID ON LogItem (ActionID);

-- Questions between users, one row per recipient, the answer goes into the same row.
-- An insert writes Date..Vopros only: DatePV = 0 marks an unread row, so it defaults to 0.
CREATE TABLE LogMsg (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    Date        INTEGER,
    Time        DATETIME,
    FromV       TEXT(50)  COLLATE JETNOCASE,
    ToV         TEXT(50)  COLLATE JETNOCASE,
    AssmPN      TEXT(50)  COLLATE JETNOCASE,
    AssmKN      TEXT(50)  COLLATE JETNOCASE,
    Vopros      TEXT(255) COLLATE JETNOCASE,
    DatePV      INTEGER DEFAULT 0,
    DateO       INTEGER DEFAULT 0,
    FromO       TEXT(50)  COLLATE JETNOCASE,
    Otvet       TEXT(255) COLLATE JETNOCASE,
    Lock        BOOLEAN NOT NULL DEFAULT 0
);
CREATE INDEX LogMsg_ToV_DatePV ON LogMsg (ToV, DatePV);
CREATE INDEX LogMsg_Date ON LogMsg (Date);
CREATE INDEX LogMsg_FromV ON LogMsg (FromV);

-- Database version rows, the newest by (Major, Minor, Revision) is checked at start-up.
CREATE TABLE AppHistory (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    Major       INTEGER,
    Minor       INTEGER,
    Revision    INTEGER
);
CREATE INDEX AppHistory_Version ON AppHistory (Major, Minor, Revision);
