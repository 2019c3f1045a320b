-- Fixed rows every new database holds: the change types, the system records the program
-- looks up at start-up, and the database version.

-- Change types, in the order the start-up loader looks them up.
INSERT INTO LogAction (ID, ChangeType) VALUES
    (1,  'Добавлен'),
    (2,  'Удален'),
    (3,  'Изменена позиция'),
    (4,  'Изменено поз.обозначение'),
    (5,  'Добавлен Производитель'),
    (6,  'Изменен Производитель'),
    (7,  'Удален Производитель'),
    (8,  'Добавлен Код Производителя'),
    (9,  'Изменен Код Производителя'),
    (10, 'Изменен Статус'),
    (11, 'Добавлен документ'),
    (12, 'Удален документ'),
    (13, 'Добавлен Поставщик'),
    (14, 'Удален Поставщик'),
    (15, 'Добавлен компонент'),
    (16, 'Удален компонент'),
    (17, 'Поставлена подпись "Разработал"'),
    (18, 'Поставлена подпись "Проверил"'),
    (19, 'Поставлена подпись "Утвердил"'),
    (20, 'Изменена подпись "Разработал"'),
    (21, 'Изменена подпись "Проверил"'),
    (22, 'Добавлен аналог ПКИК'),
    (23, 'Изменен аналог ПКИК'),
    (24, 'Удален аналог ПКИК'),
    (25, 'Изменен коэффициент'),
    (26, 'Изменен PartNumber'),
    (27, 'Изменен Varnik Code'),
    (28, 'Изменена единица измерения'),
    (29, 'Удалены все записи');

-- Classes of own items: the three group rows and the system classes.
INSERT INTO ClassDSI (clGroup, clName) VALUES
    ('Документация', 'Документация'),
    ('Сборка',       'Сборка'),
    ('Деталь',       'Деталь'),
    ('Документация', 'Сборочный чертеж'),
    ('Сборка',       'Комплект'),
    ('Сборка',       '_Kit');

-- Material class (a group row of its own).
INSERT INTO ClassMaterial (clGroup, clName) VALUES ('Материал', 'Материал');

-- System class of the system purchased component "<>".
INSERT INTO ClassPKIK (clGroup, clName) VALUES ('<>', '<>');

-- System purchased component "<>".
INSERT INTO PKIK (ClassID, PartNumb, KodName, K1, Descript)
    SELECT ID, '<>', '<>', '1', '' FROM ClassPKIK WHERE clName = '<>';

-- Manufacturers: the system row and the unnamed manufacturer.
INSERT INTO Mnf (MnfName) VALUES ('<>'), ('<noname>');

-- System supplier.
INSERT INTO Suppliers (SuppName) VALUES ('<>');

-- Statuses: the system row and the status of rows added by the kit loader.
INSERT INTO Status (StName) VALUES ('<>'), ('Kit');

-- External code "<>" (no code): every replacement-table row is inner-joined to its code.
INSERT INTO ExtDbData (ExtID, ExtName, flUse, Prise) VALUES ('<>', '', 0, 0);

-- Shapes of material stock.
INSERT INTO TypeMTRL (GeomMTRL) VALUES ('Лист'), ('Профиль'), ('Круг'), ('Блок');

-- Database version.
INSERT INTO AppHistory (Major, Minor, Revision) VALUES (4, 5, 6);
