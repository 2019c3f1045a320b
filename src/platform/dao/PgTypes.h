#pragma once
// Server type oids the values are read by: the results decode by them and the connection chooses
// the binary format by them.

namespace dao::pg {

enum : unsigned {
    kBool = 16, kBytea = 17, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26, kFloat4 = 700,
    kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kNumeric = 1700,
    kFirstUserOid = 16384 // types of extensions (citext) have their oids from here on, per database
};

} // namespace dao::pg
