#pragma once
// Reading entries of an office package (a zip file) with a limit on what it may unpack: an entry is
// unpacked only when asked for, and the sizes of all entries unpacked through one reader may not
// add up to more than the limit. A package that breaks the limit or does not unpack is refused with
// ZipError; the caller turns that into its own damaged-file message.

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct zip;

namespace office {

class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The package unpacks to more than the limit: too large, not damaged.
class ZipTooLarge : public ZipError {
public:
    using ZipError::ZipError;
};

class ZipRead {
public:
    static constexpr std::uint64_t kDefaultLimit = std::uint64_t(128) << 20;

    // Opens the package; ZipError when it is no zip file.
    explicit ZipRead(const QString& path, std::uint64_t limit = kDefaultLimit);
    ~ZipRead();
    ZipRead(const ZipRead&) = delete;
    ZipRead& operator=(const ZipRead&) = delete;

    // Entry names in the package's order, folders left out.
    const std::vector<std::string>& names() const { return names_; }
    bool has(const std::string& name) const;
    // The unpacked entry; ZipError when it is missing or does not unpack, ZipTooLarge when it breaks
    // the limit.
    std::string read(const std::string& name);
    std::uint64_t unpacked() const { return unpacked_; }

private:
    zip* z_ = nullptr;
    std::vector<std::string> names_;
    std::uint64_t limit_;
    std::uint64_t unpacked_ = 0;
};

}  // namespace office
