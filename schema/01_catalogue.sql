-- Catalogue: classes, own items (documents, assemblies, parts), purchased components,
-- materials, units, densities, material shapes and the analog pairs.

-- Class tables: one per component kind. A group row has clName = clGroup.
-- Class names are unique within their table (ClassDSI across all its groups).
CREATE TABLE ClassDSI (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    clGroup     TEXT(50)  COLLATE JETNOCASE,
    clName      TEXT(50)  COLLATE JETNOCASE,
    clDescript  TEXT(255) COLLATE JETNOCASE
);
CREATE UNIQUE INDEX ClassDSI_clName ON ClassDSI (clName);
CREATE INDEX ClassDSI_clGroup ON ClassDSI (clGroup);

CREATE TABLE ClassPKIK (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    clGroup     TEXT(50)  COLLATE JETNOCASE,
    clName      TEXT(50)  COLLATE JETNOCASE,
    clDescript  TEXT(255) COLLATE JETNOCASE
);
CREATE UNIQUE INDEX ClassPKIK_clName ON ClassPKIK (clName);
CREATE INDEX ClassPKIK_clGroup ON ClassPKIK (clGroup);

CREATE TABLE ClassPKIR (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    clGroup     TEXT(50)  COLLATE JETNOCASE,
    clName      TEXT(50)  COLLATE JETNOCASE,
    clDescript  TEXT(255) COLLATE JETNOCASE
);
CREATE UNIQUE INDEX ClassPKIR_clName ON ClassPKIR (clName);
CREATE INDEX ClassPKIR_clGroup ON ClassPKIR (clGroup);

-- clGroup "PKI" marks purchased materials.
CREATE TABLE ClassMaterial (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    clGroup     TEXT(50)  COLLATE JETNOCASE,
    clName      TEXT(50)  COLLATE JETNOCASE,
    clDescript  TEXT(255) COLLATE JETNOCASE
);
CREATE UNIQUE INDEX ClassMaterial_clName ON ClassMaterial (clName);
CREATE INDEX ClassMaterial_clGroup ON ClassMaterial (clGroup);

-- Classes of the parallel part-material catalogue (DSIM).
CREATE TABLE ClassDSIM (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    clGroup     TEXT(50)  COLLATE JETNOCASE,
    clName      TEXT(50)  COLLATE JETNOCASE,
    clDescript  TEXT(255) COLLATE JETNOCASE
);
CREATE UNIQUE INDEX ClassDSIM_clName ON ClassDSIM (clName);
CREATE INDEX ClassDSIM_clGroup ON ClassDSIM (clGroup);

-- Own items: documents, assemblies, parts, sets and kits. Executions share the base part
-- number (the text before the first "-"). Dates are whole Jet day numbers (Long).
-- Signature and SubAssm default to 0/False: item inserts leave them to the table.
CREATE TABLE DSI (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    ClassID     INTEGER,
    PartNumb    TEXT(50)  COLLATE JETNOCASE,
    KodName     TEXT(50)  COLLATE JETNOCASE,
    Descript    TEXT(255) COLLATE JETNOCASE,
    Author      TEXT(50)  COLLATE JETNOCASE,
    Form        TEXT(8)   COLLATE JETNOCASE,
    Drawing     TEXT(255) COLLATE JETNOCASE,
    Signature   INTEGER DEFAULT 0,
    Razrab      TEXT(50)  COLLATE JETNOCASE,
    DateR       INTEGER,
    Prov        TEXT(50)  COLLATE JETNOCASE,
    DateP       INTEGER,
    Utv         TEXT(50)  COLLATE JETNOCASE,
    DateU       INTEGER,
    Edit        TEXT(50)  COLLATE JETNOCASE,
    DateE       INTEGER,
    SubAssm     BOOLEAN NOT NULL DEFAULT 0,
    ExtIDlink   TEXT(50)  COLLATE JETNOCASE DEFAULT '<>'
);
CREATE UNIQUE INDEX DSI_PartNumb ON DSI (PartNumb);
-- A class's items in part-number order straight from the index: a class list reads its
-- first screen without reading and sorting every item of the class.
CREATE INDEX DSI_ClassID ON DSI (ClassID, PartNumb);
CREATE INDEX DSI_ExtIDlink ON DSI (ExtIDlink);

-- First use of an own item, bound by part-number text, PartNumbF "-" marks a product.
CREATE TABLE FirstUseDSI (
    PartNumbD   TEXT(50) COLLATE JETNOCASE NOT NULL,
    PartNumbF   TEXT(50) COLLATE JETNOCASE,
    PRIMARY KEY (PartNumbD)
);
CREATE INDEX FirstUseDSI_PartNumbF ON FirstUseDSI (PartNumbF);

-- Purchased components of the mechanical (PKIK) and electronics (PKIR) designers.
-- KodName is an 8-character code, K1 a factor held as text, "1" for a new row.
CREATE TABLE PKIK (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    ClassID     INTEGER,
    PartNumb    TEXT(50)  COLLATE JETNOCASE,
    KodName     TEXT(8)   COLLATE JETNOCASE,
    K1          TEXT(8)   COLLATE JETNOCASE DEFAULT '1',
    Descript    TEXT(255) COLLATE JETNOCASE
);
CREATE UNIQUE INDEX PKIK_PartNumb ON PKIK (PartNumb);
CREATE UNIQUE INDEX PKIK_KodName ON PKIK (KodName);
CREATE INDEX PKIK_ClassID ON PKIK (ClassID);

CREATE TABLE PKIR (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    ClassID     INTEGER,
    PartNumb    TEXT(50)  COLLATE JETNOCASE,
    KodName     TEXT(8)   COLLATE JETNOCASE,
    K1          TEXT(8)   COLLATE JETNOCASE DEFAULT '1',
    Descript    TEXT(255) COLLATE JETNOCASE
);
CREATE UNIQUE INDEX PKIR_PartNumb ON PKIR (PartNumb);
CREATE UNIQUE INDEX PKIR_KodName ON PKIR (KodName);
CREATE INDEX PKIR_ClassID ON PKIR (ClassID);

-- Units of measure (read only for the program). An amount A in unit X is
-- A * muK(Y) / muK(X) in unit Y of the same group.
CREATE TABLE MU (
    muName      TEXT(50) COLLATE JETNOCASE NOT NULL,
    muGroup     TEXT(50) COLLATE JETNOCASE,
    muK         REAL,
    PRIMARY KEY (muName)
);
CREATE INDEX MU_muGroup ON MU (muGroup);

-- Density grades (g/cm3).
CREATE TABLE Density (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    DenName     TEXT(30) COLLATE JETNOCASE,
    DenVal      REAL
);
CREATE UNIQUE INDEX Density_DenName ON Density (DenName);

-- Shapes of material stock ("Лист", "Профиль", "Круг", "Блок", ...).
CREATE TABLE TypeMTRL (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    GeomMTRL    TEXT(7) COLLATE JETNOCASE
);
CREATE UNIQUE INDEX TypeMTRL_GeomMTRL ON TypeMTRL (GeomMTRL);

-- Materials. MU is the base unit (an MU.muName), GeomVal is the shape size
-- (sheet thickness mm, profile section mm2, rod diameter mm).
CREATE TABLE Material (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    ClassID     INTEGER,
    PartNumb    TEXT(50)  COLLATE JETNOCASE,
    KodName     TEXT(8)   COLLATE JETNOCASE,
    Descript    TEXT(255) COLLATE JETNOCASE,
    MU          TEXT(50)  COLLATE JETNOCASE,
    DenID       INTEGER,
    GeomID      INTEGER,
    GeomVal     REAL
);
CREATE UNIQUE INDEX Material_PartNumb ON Material (PartNumb);
CREATE INDEX Material_KodName ON Material (KodName);
CREATE INDEX Material_ClassID ON Material (ClassID);
CREATE INDEX Material_MU ON Material (MU);

-- Parallel catalogue of part materials (replacement-table rows in D28C).
CREATE TABLE DSIM (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    ClassID     INTEGER,
    PartNumb    TEXT(50)  COLLATE JETNOCASE,
    KodName     TEXT(8)   COLLATE JETNOCASE,
    Descript    TEXT(255) COLLATE JETNOCASE,
    MU          TEXT(50)  COLLATE JETNOCASE
);
CREATE INDEX DSIM_PartNumb ON DSIM (PartNumb);
CREATE INDEX DSIM_KodName ON DSIM (KodName);
CREATE INDEX DSIM_ClassID ON DSIM (ClassID);

-- Own item made outside and its purchased (PKIK) analog: one row per own item.
CREATE TABLE DSIPKI (
    DSIID       INTEGER NOT NULL,
    PKIID       INTEGER,
    PRIMARY KEY (DSIID)
);
CREATE INDEX DSIPKI_PKIID ON DSIPKI (PKIID);
