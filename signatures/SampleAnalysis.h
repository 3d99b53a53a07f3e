#pragma once
// Deriving a signature from sample files of one format: the first 512 bytes
// of every sample are compared bit by bit, and the bits on which all samples
// agree become a masked signature (pattern then mask, one 1024-byte area).
//
// Use:
//   std::vector<SignatureSample> samples = LoadSamples({"a.sgi", "b.sgi"});
//   SignatureArea area;                        // pattern 0, mask 0xFF
//   AnalyseSamples(samples, area.Data(), area.Mask(), &progress);
//   uint16_t count = MaskExtent(area.Mask()); // the bytes worth comparing
//   type.signatures.push_back(MaskedSignature(area.bytes, count, true));
//
// The samples are only ever opened for reading.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "signatures/FileType.h"

namespace vx {

class FileTypeDatabase;

inline constexpr size_t kSampleSize = 512;
// A masked condition's area holds the pattern and then the mask, so at most
// half of it can be compared.
inline constexpr uint16_t kMaxCompareCount = uint16_t(kSampleSize);
// Formats made by users take ids from here upwards.
inline constexpr int32_t kFirstUserFormatId = 1000;

struct SignatureSample {
    std::string path;
    std::array<uint8_t, kSampleSize> bytes{};  // zero where the file had nothing to read
};

// The signature data followed by its mask, as one area.
struct SignatureArea {
    SignatureArea() { bytes.fill(0); std::fill(bytes.begin() + kSampleSize, bytes.end(), uint8_t(0xFF)); }
    std::array<uint8_t, 2 * kSampleSize> bytes;
    uint8_t* Data() { return bytes.data(); }
    uint8_t* Mask() { return bytes.data() + kSampleSize; }
    const uint8_t* Data() const { return bytes.data(); }
    const uint8_t* Mask() const { return bytes.data() + kSampleSize; }
};

// The first 512 bytes of the file. A file that cannot be opened, is no
// regular file, or is shorter gives zeros where nothing was read.
SignatureSample LoadSample(const std::string& path);
// One sample per path, in order.
std::vector<SignatureSample> LoadSamples(const std::vector<std::string>& paths);

// Told of the analysis' steps: the range once, a step per sample and one at
// the end, and each line of its log.
class ISampleAnalysisProgress {
public:
    virtual ~ISampleAnalysisProgress() = default;
    virtual void OnRange(int steps) = 0;
    virtual void OnStep() = 0;
    virtual void OnLog(const std::string& text) = 0;
};

// Clears every mask bit on which two samples differ and leaves in `data` the
// bits that stay under the mask (the others 0). Mask bits already clear stay
// clear; with no sample nothing changes.
void AnalyseSamples(const std::vector<SignatureSample>& samples, uint8_t* data, uint8_t* mask,
                    ISampleAnalysisProgress* progress = nullptr);

// Bytes from the start up to the last one whose mask is not 0.
uint16_t MaskExtent(const uint8_t* mask);

// A signature of one masked condition at offset 0 over the 1024-byte area,
// comparing `count` bytes (at most kMaxCompareCount): bit by bit under the
// mask, or whole bytes wherever the mask byte is not 0.
FileTypeSignature MaskedSignature(const std::array<uint8_t, 2 * kSampleSize>& area, uint16_t count, bool byBits);

// False for a signature whose every condition is masked and compares no bit
// (a count of 0, or a mask of zeros): it would match every position.
bool ComparesSomething(const FileTypeSignature& signature);

// The smallest id from 1000 upwards that no format of the database has.
int32_t FreeFormatId(const FileTypeDatabase& db);

// The extension of a sample's file name without its dot, upper-cased; "" when none.
std::string SampleExtension(const std::string& path);

}  // namespace vx
