/*
 * Checks the clip-model and VCM parsers, validation, writing and class-type names by building
 * valid bytes with the synthetic-model helpers, changing one field and requiring the exact
 * runtime_error message. A VCM is a 16-byte header (8-byte magic, payload length, CRC-32 of the
 * payload) followed by a class count, length-prefixed id and name texts with a type for each
 * class, and the length-prefixed clip model. Payload edits are resealed so checks beyond the
 * header are reached. A seeded random pass requires any damage to parse or to fail with a listed
 * message, and a failed load must leave a Recognizer's model in place.
 */
#include "SyntheticModel.h"

#include "engine/snx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>

namespace {

using namespace snx;
using namespace snx::testing;

// Returns the message of the runtime_error the action throws, or "no error"; any other exception
// type escapes and fails the test.
std::string errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return "no error";
}

// Seed 3 throughout, so the weights read back can be compared with randomWeights(classes, 3).
std::string plainClip(int classes) { return clipModelBytes(randomWeights(classes, 3)); }

std::string filteredClip(int classes, const std::array<double, 10> &coefficients)
{
    return clipModelBytes(randomWeights(classes, 3), &coefficients);
}

// Low byte first, the order in which the header and record fields are read.
void putU32(std::string &bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Re-seals a VCM after its payload was edited, so that the later checks are reached.
std::string resealed(std::string vcm)
{
    // Offset 8 holds the payload length (everything after the 16-byte header) and offset 12 its
    // CRC-32; without both, every payload edit would stop at the size or checksum check.
    putU32(vcm, 8, static_cast<std::uint32_t>(vcm.size() - 16));
    putU32(vcm, 12, crc32(vcm.data() + 16, vcm.size() - 16));
    return vcm;
}

TEST(Crc32, MatchesTheCommonChecksum)
{
    // 0xCBF43926 for "123456789" is the standard CRC-32 check value, and empty input gives 0.
    EXPECT_EQ(crc32("abc", 3), 0x352441C2u);
    EXPECT_EQ(crc32("", 0), 0u);
    EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
}

TEST(ClipModel, AcceptsTheSmallestAndLargestClassCounts)
{
    // 2 and 512 are the class-count limits; the VCM cases below reject 1 and 513.
    for (int classes : {2, 512}) {
        const ClipModel model = parseClipModel(plainClip(classes));
        EXPECT_EQ(model.classCount, classes);
        EXPECT_EQ(model.weights.size(), weightCount(classes));
        EXPECT_FALSE(model.filter.enabled);
    }
}

TEST(ClipModel, ReadsFilterCoefficientsInFileOrder)
{
    const auto band = butterworthBand(200.0, 5000.0);
    const ClipModel model = parseClipModel(filteredClip(3, band));
    EXPECT_TRUE(model.filter.enabled);
    for (std::size_t i = 0; i < band.size(); ++i)
        EXPECT_EQ(model.filter.coefficients[i], band[i]);
    EXPECT_EQ(model.filter.state, (std::array<double, 4>{}));
    EXPECT_EQ(model.weights, randomWeights(3, 3));
}

struct ClipCase {
    const char *name;
    std::function<std::string()> bytes;
    const char *message;
};

// A KOVACLP1 file holding only a count and that many zero weights, so the count check is tested
// alone.
std::string withWeightCount(std::uint32_t count)
{
    std::string bytes = "KOVACLP1";
    appendU32(bytes, count);
    bytes.append(4 * static_cast<std::size_t>(count), '\0');
    return bytes;
}

// Replaces one of the ten band coefficients of a 2-class filtered clip; the cases treat index 4 as
// a2 and index 8 as part of the second section.
std::string withCoefficient(std::size_t index, double value)
{
    auto band = butterworthBand(200.0, 5000.0);
    band[index] = value;
    return filteredClip(2, band);
}

TEST(ClipModel, RejectsMalformedInputWithItsMessage)
{
    // By the offsets literalNetwork reads, n classes take 32872 + 33n weights: 22192 + 33n for the
    // layers, 40 × 257 for the bank and 400 for the window. That is 32938 for 2 classes, after a
    // 12-byte header, and 49768 for 512; 32937 is one short, 32939 fits no class count and 49801
    // equals 513 classes.
    const std::vector<ClipCase> cases = {
        {"empty", [] { return std::string(); }, "Invalid clip model"},
        {"short magic", [] { return std::string("KOVACLP"); }, "Invalid clip model"},
        {"other magic", [] { return std::string("KOVACLP3") + plainClip(2).substr(8); }, "Invalid clip model"},
        {"truncated filter", [] { return filteredClip(2, butterworthBand(200, 5000)).substr(0, 87); }, "Truncated filter"},
        {"NaN coefficient", [] { return withCoefficient(0, std::numeric_limits<double>::quiet_NaN()); }, "Invalid filter coefficient"},
        {"infinite coefficient", [] { return withCoefficient(9, std::numeric_limits<double>::infinity()); }, "Invalid filter coefficient"},
        {"coefficient above 8", [] { return withCoefficient(1, 8.000001); }, "Invalid filter coefficient"},
        {"a2 of 1", [] { return withCoefficient(4, 1.0); }, "Unstable filter section"},
        {"second section unstable", [] { return withCoefficient(8, -3.0); }, "Unstable filter section"},
        {"missing count", [] { return std::string("KOVACLP1\x01\x02", 10); }, "Invalid clip model"},
        {"count 32937", [] { return withWeightCount(32937); }, "Invalid clip model"},
        {"count 49801", [] { return withWeightCount(49801); }, "Invalid clip model"},
        {"count 32939", [] { return withWeightCount(32939); }, "Invalid clip model"},
        {"short weights", [] { return plainClip(2).substr(0, 12 + 4 * 32938 - 1); }, "Invalid weight length"},
        {"trailing byte", [] { return plainClip(2) + '\0'; }, "Invalid weight length"},
        {"NaN weight", [] {
             auto w = randomWeights(2, 3);
             // A NaN deep in the weights with a valid length, so only the finiteness check can
             // catch it.
             w[500] = std::numeric_limits<float>::quiet_NaN();
             return clipModelBytes(w);
         }, "Nonfinite weights"},
        {"infinite window", [] {
             auto w = randomWeights(2, 3);
             // The last weight is the last window value; an infinity there is rejected like one in
             // the layers.
             w.back() = -std::numeric_limits<float>::infinity();
             return clipModelBytes(w);
         }, "Nonfinite weights"},
    };
    for (const ClipCase &c : cases)
        EXPECT_EQ(errorOf([&] { parseClipModel(c.bytes()); }), c.message) << c.name;
}

TEST(ClipModel, AcceptsCoefficientsOfExactlyEight)
{
    auto band = butterworthBand(200.0, 5000.0);
    // Exactly ±8 is accepted while 8.000001 is rejected, so the bound is inclusive.
    band[0] = 8.0;
    band[7] = -8.0;
    EXPECT_EQ(parseClipModel(filteredClip(2, band)).filter.coefficients[0], 8.0);
}

TEST(Vcm, WriteThenParseReproducesTheFileByteForByte)
{
    const auto band = butterworthBand(300.0, 3400.0);
    for (const std::string &clip : {plainClip(4), filteredClip(4, band)}) {
        const std::string vcm = vcmBytes(classRecords(4), clip);
        // The VCM magic follows the clip: VCMODEL2 around a KOVACLP2 clip, VCMODEL1 otherwise.
        EXPECT_EQ(vcm.substr(0, 8), clip.substr(0, 8) == "KOVACLP2" ? "VCMODEL2" : "VCMODEL1");
        const VcmModel model = parseVcm(vcm);
        // The embedded clip bytes come back unchanged, and writing the parsed model rebuilds the
        // original file.
        EXPECT_EQ(model.clipModel, clip);
        ASSERT_EQ(model.classes.size(), 4u);
        EXPECT_EQ(model.classes[3].type, ClassType::Background);
        EXPECT_EQ(model.classes[2].type, ClassType::Unknown);
        EXPECT_EQ(model.classes[1].name, "WORD1");
        EXPECT_EQ(writeVcm(model), vcm);
    }
}

TEST(Vcm, NamesDifferingOnlyInCaseAreDistinct)
{
    auto records = classRecords(2);
    records[0].name = "Stop";
    records[1].name = "STOP";
    // Names are compared case-sensitively, so Stop and STOP are distinct.
    EXPECT_NO_THROW(validateModel(VcmModel{records, plainClip(2)}));
}

struct VcmCase {
    const char *name;
    std::function<std::string(std::string)> edit;
    const char *message;
};

// Offsets in the 2-class file built by validVcm(): class count at 16, then per record (21 bytes)
// id length, "id-N", name length, "WORDN", type.
constexpr std::size_t kFirstId = 20;
// The first id text occupies 24–27, so the name length sits at 28 and the name text at 32–36.
constexpr std::size_t kFirstName = 28;
// After the 5-byte name comes the first type at 37; the second record starts at 41.
constexpr std::size_t kFirstType = 37;
// The clip length follows both records at 16 + 4 + 42 = 62, with the clip bytes from 66.
constexpr std::size_t kClipLength = 16 + 4 + 2 * 21;

std::string validVcm() { return vcmBytes(classRecords(2), plainClip(2)); }

TEST(Vcm, RejectsMalformedFilesWithTheirMessage)
{
    // Each edit starts from a fresh validVcm(). The oversized case is not resealed because size is
    // checked before the header length. kFirstName + 4 + 25 = 57 is the last character of the
    // second name, turning WORD1 into WORD0, and kFirstId + 4 + 3 + 21 = 48 turns id-1 into id-0.
    const std::vector<VcmCase> cases = {
        {"15 bytes", [](std::string v) { return v.substr(0, 15); }, "Unsupported VCM format"},
        {"other magic", [](std::string v) { v[7] = '3'; return v; }, "Unsupported VCM format"},
        {"above 8 MiB", [](std::string v) { v.resize(8 * 1024 * 1024 + 1); return v; }, "Unsupported VCM format"},
        {"header length", [](std::string v) { putU32(v, 8, static_cast<std::uint32_t>(v.size() - 15)); return v; }, "VCM size mismatch"},
        {"flipped payload bit", [](std::string v) { v[v.size() / 2] ^= 0x10; return v; }, "VCM checksum mismatch"},
        {"empty payload", [](std::string v) { return resealed(v.substr(0, 16)); }, "Truncated VCM"},
        {"class count 1", [](std::string v) { putU32(v, 16, 1); return resealed(v); }, "Invalid VCM class count"},
        {"class count 513", [](std::string v) { putU32(v, 16, 513); return resealed(v); }, "Invalid VCM class count"},
        {"no id length", [](std::string v) { return resealed(v.substr(0, 22)); }, "Truncated VCM"},
        {"id length 0", [](std::string v) { putU32(v, kFirstId, 0); return resealed(v); }, "Invalid class text size"},
        {"id length 4097", [](std::string v) { putU32(v, kFirstId, 4097); return resealed(v); }, "Invalid class text size"},
        {"id past the end", [](std::string v) { return resealed(v.substr(0, 26)); }, "Invalid class text size"},
        {"NUL in id", [](std::string v) { v[kFirstId + 5] = '\0'; return resealed(v); }, "Invalid class text"},
        {"NUL in name", [](std::string v) { v[kFirstName + 4] = '\0'; return resealed(v); }, "Invalid class text"},
        {"no type", [](std::string v) { return resealed(v.substr(0, kFirstType + 2)); }, "Truncated VCM"},
        {"type 3", [](std::string v) { putU32(v, kFirstType, 3); return resealed(v); }, "Unknown class type"},
        {"no clip length", [](std::string v) { return resealed(v.substr(0, kClipLength + 2)); }, "Truncated VCM"},
        {"clip length off by one", [](std::string v) {
             // Claims one byte more than the clip holds: the clip bytes start at 66, so their
             // length is size − 66, and size − 62 − 3 is one more.
             putU32(v, kClipLength, static_cast<std::uint32_t>(v.size() - kClipLength - 3));
             return resealed(v);
         }, "Invalid VCM weights length"},
        {"KOVACLP1 in VCMODEL2", [](std::string v) { v[7] = '2'; return resealed(v); }, "VCM/native version mismatch"},
        {"duplicate name", [](std::string v) { v[kFirstName + 4 + 25] = '0'; return resealed(v); }, "Invalid or duplicate class"},
        {"duplicate id", [](std::string v) { v[kFirstId + 4 + 3 + 21] = '0'; return resealed(v); }, "Invalid or duplicate class"},
    };
    // The short cuts separate the length checks: 22 bytes leave 2 bytes of the first id length
    // (Truncated VCM), while 26 bytes hold the length 4 but only 2 id bytes (Invalid class text
    // size).
    for (const VcmCase &c : cases)
        EXPECT_EQ(errorOf([&] { parseVcm(c.edit(validVcm())); }), c.message) << c.name;
}

TEST(Vcm, RejectsAFilteredClipInsideVcmodel1)
{
    std::string vcm = vcmBytes(classRecords(2), filteredClip(2, butterworthBand(200, 5000)));
    // The reverse pairing of the VCMODEL2 case above is refused with the same message.
    vcm[7] = '1';
    EXPECT_EQ(errorOf([&] { parseVcm(resealed(vcm)); }), "VCM/native version mismatch");
}

TEST(Vcm, RejectsAClipModelOfAnotherClassCount)
{
    std::string vcm = vcmBytes(classRecords(3), plainClip(3));
    // Two records with a 3-class clip; validation and writing both refuse it with the same
    // message.
    const VcmModel model{classRecords(2), plainClip(3)};
    EXPECT_EQ(errorOf([&] { validateModel(model); }), "Weights/class count mismatch");
    EXPECT_EQ(errorOf([&] { writeVcm(model); }), "Weights/class count mismatch");
}

TEST(Vcm, ValidateModelChecksRecordsInOrder)
{
    const std::string clip = plainClip(2);
    auto records = classRecords(2);
    // One record is refused as a class count, the same lower limit of 2 that the VCM parser
    // applies.
    EXPECT_EQ(errorOf([&] { validateModel({{records[0]}, clip}); }), "Invalid class count");
    auto emptyName = records;
    emptyName[1].name.clear();
    EXPECT_EQ(errorOf([&] { validateModel({emptyName, clip}); }), "Invalid class text");
    auto longId = records;
    longId[0].id.assign(4097, 'x');
    EXPECT_EQ(errorOf([&] { validateModel({longId, clip}); }), "Invalid class text");
    auto badType = records;
    badType[1].type = static_cast<ClassType>(3);
    // Here an out-of-range type gives "Invalid or duplicate class", while the VCM parser reports
    // the same value as "Unknown class type".
    EXPECT_EQ(errorOf([&] { validateModel({badType, clip}); }), "Invalid or duplicate class");
    EXPECT_EQ(errorOf([&] { validateModel({records, clip + 'x'}); }), "Invalid weight length");
}

TEST(Vcm, BuildsFromPackageClassRecords)
{
    const std::string clip = plainClip(3);
    const std::vector<PackageClassRecord> records = {
        {"a1", "GO", "command"}, {"b2", "OTHER", "unknown"}, {"c3", "QUIET", "background"}};
    // Package records name their type in text; the built file parses back with the matching
    // ClassType in record order.
    const VcmModel model = parseVcm(buildVcmFromPackage(clip, records));
    EXPECT_EQ(model.classes[0].type, ClassType::Command);
    EXPECT_EQ(model.classes[1].type, ClassType::Unknown);
    EXPECT_EQ(model.classes[2].type, ClassType::Background);
    EXPECT_EQ(model.classes[2].id, "c3");
    auto wrong = records;
    wrong[1].type = "Unknown";
    EXPECT_EQ(errorOf([&] { buildVcmFromPackage(clip, wrong); }), "Invalid class type");
}

TEST(ClassTypeName, EachTypeHasOneNameAndOnlyThoseNamesAreTypes)
{
    const std::pair<ClassType, std::string> names[] = {
        {ClassType::Command, "command"}, {ClassType::Unknown, "unknown"}, {ClassType::Background, "background"}};
    for (const auto &[type, name] : names) {
        EXPECT_EQ(classTypeName(type), name);
        EXPECT_EQ(classTypeFromName(name), type);
    }
    const std::vector<std::string> others = {"", "Command", "UNKNOWN", "background ", "noise",
                                             std::string("command\0", 8)};
    for (const std::string &other : others)
        EXPECT_EQ(classTypeFromName(other), std::nullopt) << other;
}

TEST(Vcm, DamagedFilesFailWithAListedMessage)
{
    const std::set<std::string> messages = {
        "Invalid clip model", "Truncated filter", "Invalid filter coefficient", "Unstable filter section",
        "Invalid weight length", "Nonfinite weights", "Unsupported VCM format", "VCM size mismatch",
        "VCM checksum mismatch", "Truncated VCM", "Invalid VCM class count", "Invalid class text size",
        "Invalid class text", "Unknown class type", "Invalid VCM weights length", "VCM/native version mismatch",
        "Invalid class count", "Invalid or duplicate class", "Weights/class count mismatch"};
    const std::string valid = vcmBytes(classRecords(2), filteredClip(2, butterworthBand(200, 5000)));
    std::mt19937 rng(77);
    for (int round = 0; round < 1000; ++round) {
        std::string damaged = valid;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // Mostly the class table, the clip header and the filter, sometimes anywhere.
            const std::size_t span = rng() % 3 == 0 ? damaged.size() - 16 : 200;
            damaged[16 + rng() % span] = static_cast<char>(rng());
        }
        if (rng() % 4 == 0)
            damaged.resize(16 + rng() % (damaged.size() - 16));
        // One round in eight skips resealing so the checksum path is exercised; the rest reach the
        // deeper checks.
        if (rng() % 8 != 0)
            damaged = resealed(damaged);
        const std::string error = errorOf([&] { parseVcm(damaged); });
        ASSERT_TRUE(error == "no error" || messages.count(error) == 1) << error;
    }
}

TEST(Recognizer, KeepsItsModelWhenALoadFails)
{
    Recognizer recognizer;
    recognizer.loadVcm(vcmBytes(classRecords(3), plainClip(3)));
    std::string broken = vcmBytes(classRecords(2), plainClip(2));
    // One flipped bit without resealing fails the checksum, and the three-class model must remain
    // in full.
    broken[200] ^= 1;
    EXPECT_EQ(errorOf([&] { recognizer.loadVcm(broken); }), "VCM checksum mismatch");
    EXPECT_EQ(recognizer.classCount(), 3);
    EXPECT_EQ(recognizer.classRecords().size(), 3u);
    EXPECT_EQ(recognizer.clipModel().weights.size(), weightCount(3));
}

}  // namespace
