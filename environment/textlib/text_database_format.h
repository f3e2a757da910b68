#pragma once

// The text library's database: a flat list of texts, each filed under a name
// space, a language and a number. All numbers little-endian:
//
//   "QLXT"  u32 format version (2)  u32 record count
//   per record: u16 name-space length, name-space bytes,
//               i32 language, i32 number, u32 text length, text bytes
//
// Texts are stored as UTF-8, the 8-bit form the program reads them in, so
// every language keeps its own letters (Cyrillic as well as Polish) and the
// library hands them out unchanged. Version 1 held them in Windows-1250,
// which cannot carry Cyrillic; such a file is refused rather than misread. A
// file that does not parse to its last byte is refused as a whole.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace textdb {

inline constexpr std::string_view kMagic = "QLXT";
inline constexpr uint32_t kVersion = 2;
// Anything larger is not a text database of ours.
inline constexpr std::size_t kMaxFileBytes = 16u * 1024u * 1024u;

struct Record {
    std::string NameSpace;
    int32_t Language = 0;
    int32_t Number = 0;
    std::string Text;
};

namespace detail {

inline void PutU32(std::string &out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool U16(uint32_t &value) { return Number(2, value); }
    bool U32(uint32_t &value) { return Number(4, value); }
    bool Bytes(std::size_t count, std::string_view &value)
    {
        if (count > bytes_.size() - pos_)
            return false;
        value = bytes_.substr(pos_, count);
        pos_ += count;
        return true;
    }
    std::size_t Left() const { return bytes_.size() - pos_; }

private:
    bool Number(std::size_t width, uint32_t &value)
    {
        if (width > Left())
            return false;
        value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value |= uint32_t(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
        pos_ += width;
        return true;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
};

} // namespace detail

inline std::string Encode(const std::vector<Record> &records)
{
    std::string out(kMagic);
    detail::PutU32(out, kVersion);
    detail::PutU32(out, static_cast<uint32_t>(records.size()));
    for (const Record &record : records) {
        const auto nsLength = static_cast<uint16_t>(record.NameSpace.size());
        out.push_back(static_cast<char>(nsLength & 0xFF));
        out.push_back(static_cast<char>(nsLength >> 8));
        out.append(record.NameSpace, 0, nsLength);
        detail::PutU32(out, static_cast<uint32_t>(record.Language));
        detail::PutU32(out, static_cast<uint32_t>(record.Number));
        detail::PutU32(out, static_cast<uint32_t>(record.Text.size()));
        out += record.Text;
    }
    return out;
}

// The texts of one name space and language. False for a damaged file; an
// intact file without such texts gives true and an empty map.
inline bool Decode(std::string_view bytes, std::string_view nameSpace, int32_t language,
                   std::map<int32_t, std::string> *texts)
{
    texts->clear();
    const auto refuse = [texts] {
        texts->clear();
        return false;
    };
    detail::Reader reader(bytes);
    std::string_view magic;
    uint32_t version = 0;
    uint32_t count = 0;
    if (bytes.size() > kMaxFileBytes || !reader.Bytes(kMagic.size(), magic) || magic != kMagic
        || !reader.U32(version) || version != kVersion || !reader.U32(count))
        return refuse();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nsLength = 0;
        uint32_t recordLanguage = 0;
        uint32_t number = 0;
        uint32_t textLength = 0;
        std::string_view ns;
        std::string_view text;
        if (!reader.U16(nsLength) || !reader.Bytes(nsLength, ns) || !reader.U32(recordLanguage)
            || !reader.U32(number) || !reader.U32(textLength) || !reader.Bytes(textLength, text))
            return refuse();
        if (ns == nameSpace && static_cast<int32_t>(recordLanguage) == language)
            (*texts)[static_cast<int32_t>(number)] = std::string(text);
    }
    return reader.Left() == 0 ? true : refuse();
}

} // namespace textdb
