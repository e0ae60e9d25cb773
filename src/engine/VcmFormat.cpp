/*
 * Reads and writes the VCM container: a 16-byte header (8-byte magic, payload length, CRC-32 of
 * the payload), then the class count, each class's id, name and type, and a length-prefixed clip
 * model blob. parseVcm checks size, magic, length and checksum before reading any field. It
 * requires the container magic to agree with whether the clip blob carries the filtered magic,
 * then runs validateModel, which also parses the clip model to match class counts. writeVcm
 * validates first and picks the magic from the blob, so a written file passes the same checks on
 * parsing.
 */
#include "engine/snx.h"

#include "engine/ByteIo.h"

#include <set>
#include <stdexcept>

namespace snx {
namespace {

constexpr char kVcmPlain[] = "VCMODEL1";
constexpr char kVcmFiltered[] = "VCMODEL2";
constexpr char kClipFiltered[] = "KOVACLP2";
constexpr std::size_t kHeaderSize = 16;
// The file-size cap is checked before any header field is trusted.
constexpr std::size_t kMaxFileSize = 8u * 1024u * 1024u;
constexpr std::size_t kMaxTextSize = 4096;

[[noreturn]] void fail(const char *message) { throw std::runtime_error(message); }

bool startsWith(const std::string &text, const char *prefix, std::size_t size)
{
    // Compares exactly size bytes, so the prefix needs no terminator within that range.
    return text.size() >= size && text.compare(0, size, prefix, size) == 0;
}

bool isValidText(const std::string &text)
{
    // Uses the same limits that classText applies when reading.
    return !text.empty() && text.size() <= kMaxTextSize && text.find('\0') == std::string::npos;
}

// Sequential reader over the payload that reports "Truncated VCM" for missing integers.
class PayloadReader {
public:
    PayloadReader(const std::string &data, std::size_t begin) : data_(data), pos_(begin) {}

    // Cannot underflow: every advance is checked against the remaining bytes, and the start offset
    // is within the checked file size.
    std::size_t remaining() const { return data_.size() - pos_; }

    std::uint32_t u32()
    {
        if (remaining() < 4)
            fail("Truncated VCM");
        const std::uint32_t value = bytes::readU32(reinterpret_cast<const unsigned char *>(data_.data()) + pos_);
        pos_ += 4;
        return value;
    }

    std::string classText()
    {
        const std::uint32_t size = u32();
        // The declared length is checked against the bytes left before substr, so an oversized
        // length fails without allocating.
        if (size == 0 || size > kMaxTextSize || size > remaining())
            fail("Invalid class text size");
        std::string text = data_.substr(pos_, size);
        pos_ += size;
        if (text.find('\0') != std::string::npos)
            fail("Invalid class text");
        return text;
    }

    std::string rest()
    {
        std::string tail = data_.substr(pos_);
        pos_ = data_.size();
        return tail;
    }

private:
    // Holds a reference, so the reader must not outlive the string it reads.
    const std::string &data_;
    std::size_t pos_;
};

ClassRecord readClassRecord(PayloadReader &reader)
{
    ClassRecord record;
    record.id = reader.classText();
    record.name = reader.classText();
    const std::uint32_t type = reader.u32();
    if (type > 2)
        fail("Unknown class type");
    record.type = static_cast<ClassType>(type);
    return record;
}

// The texts were checked by validateModel before anything is written.
void appendClassText(std::string &payload, const std::string &text)
{
    bytes::appendU32(payload, static_cast<std::uint32_t>(text.size()));
    payload += text;
}

ClassType packageClassType(const std::string &type)
{
    if (const std::optional<ClassType> known = classTypeFromName(type))
        return *known;
    fail("Invalid class type");
}

}  // namespace

VcmModel parseVcm(const std::string &data)
{
    if (data.size() < kHeaderSize || data.size() > kMaxFileSize
        || !(startsWith(data, kVcmPlain, 8) || startsWith(data, kVcmFiltered, 8)))
        fail("Unsupported VCM format");
    const auto *raw = reinterpret_cast<const unsigned char *>(data.data());
    if (bytes::readU32(raw + 8) != data.size() - kHeaderSize)
        fail("VCM size mismatch");
    if (crc32(raw + kHeaderSize, data.size() - kHeaderSize) != bytes::readU32(raw + 12))
        fail("VCM checksum mismatch");

    PayloadReader reader(data, kHeaderSize);
    const std::uint32_t count = reader.u32();
    // Checked before reserve, which bounds the allocation.
    if (count < kMinClasses || count > kMaxClasses)
        fail("Invalid VCM class count");
    VcmModel model;
    model.classes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        model.classes.push_back(readClassRecord(reader));
    const std::uint32_t clipSize = reader.u32();
    // The clip blob must take exactly the remaining bytes, so trailing data is rejected.
    if (clipSize != reader.remaining())
        fail("Invalid VCM weights length");
    model.clipModel = reader.rest();

    // A filtered container must hold a filtered clip blob, and a plain one must not.
    if (startsWith(data, kVcmFiltered, 8) != startsWith(model.clipModel, kClipFiltered, 8))
        fail("VCM/native version mismatch");
    validateModel(model);
    return model;
}

void validateModel(const VcmModel &model)
{
    const std::size_t count = model.classes.size();
    if (count < kMinClasses || count > kMaxClasses)
        fail("Invalid class count");
    std::set<std::string> ids;
    std::set<std::string> names;
    for (const ClassRecord &record : model.classes) {
        if (!isValidText(record.id) || !isValidText(record.name))
            fail("Invalid class text");
        // insert reports false on a repeat, so ids and names must each be unique across classes.
        if (!ids.insert(record.id).second || !names.insert(record.name).second
            || static_cast<std::uint8_t>(record.type) > 2)
            fail("Invalid or duplicate class");
    }
    // parseClipModel throws on a malformed blob; its class count must equal the number of records.
    const ClipModel clip = parseClipModel(model.clipModel);
    if (static_cast<std::size_t>(clip.classCount) != count)
        fail("Weights/class count mismatch");
}

std::string writeVcm(const VcmModel &model)
{
    validateModel(model);
    std::string payload;
    bytes::appendU32(payload, static_cast<std::uint32_t>(model.classes.size()));
    for (const ClassRecord &record : model.classes) {
        appendClassText(payload, record.id);
        appendClassText(payload, record.name);
        // The type is widened to a 32-bit word, the width readClassRecord reads back.
        bytes::appendU32(payload, static_cast<std::uint8_t>(record.type));
    }
    bytes::appendU32(payload, static_cast<std::uint32_t>(model.clipModel.size()));
    payload += model.clipModel;

    std::string file(startsWith(model.clipModel, kClipFiltered, 8) ? kVcmFiltered : kVcmPlain, 8);
    bytes::appendU32(file, static_cast<std::uint32_t>(payload.size()));
    // Length and CRC cover only the payload, matching the checks in parseVcm.
    bytes::appendU32(file, crc32(payload.data(), payload.size()));
    file += payload;
    return file;
}

std::string buildVcmFromPackage(const std::string &clipModelBytes,
                                const std::vector<PackageClassRecord> &classRecords)
{
    VcmModel model;
    model.classes.reserve(classRecords.size());
    for (const PackageClassRecord &record : classRecords)
        model.classes.push_back({record.id, record.name, packageClassType(record.type)});
    model.clipModel = clipModelBytes;
    return writeVcm(model);
}

}  // namespace snx

