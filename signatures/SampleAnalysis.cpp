/*
 * Turns sample files into a masked signature: each sample's first 512 bytes are folded into a
 * pattern and a mask that keep only the bits all samples share. The mask's extent sets how many
 * bytes the single masked condition compares, and ComparesSomething rejects a result that would
 * match anywhere.
 */
#include "signatures/SampleAnalysis.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Strings.h"
#include "common/Text.h"
#include "signatures/FileTypeDatabase.h"

namespace vx {

SignatureSample LoadSample(const std::string& path) {
    SignatureSample sample;
    sample.path = path;
    // Non-blocking, so that a FIFO named as a sample cannot hang the caller;
    // only regular files are read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // On failure the sample keeps its path and zero-filled bytes.
    if (fd < 0) return sample;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        size_t got = 0;
        // Short reads repeat until 512 bytes or end of file, and EINTR is retried. For a 300-byte
        // file, bytes 300 to 511 stay 0.
        while (got < kSampleSize) {
            ssize_t n = read(fd, sample.bytes.data() + got, kSampleSize - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
    }
    close(fd);
    return sample;
}

std::vector<SignatureSample> LoadSamples(const std::vector<std::string>& paths) {
    std::vector<SignatureSample> samples;
    samples.reserve(paths.size());
    for (const std::string& path : paths) samples.push_back(LoadSample(path));
    return samples;
}

void AnalyseSamples(const std::vector<SignatureSample>& samples, uint8_t* data, uint8_t* mask,
                    ISampleAnalysisProgress* progress) {
    const int n = int(samples.size());
    if (progress) {
        progress->OnRange(n + 1);
        progress->OnLog(FormatResource(str::AnalyseBegin, n));
    }
    // Comparing every sample with the first clears exactly the bits on which
    // any two samples differ; the pairwise comparison would give the same.
    for (const SignatureSample& s : samples) {
        if (progress) {
            progress->OnStep();
            progress->OnLog(FormatResource(str::AnalyseSample, s.path.c_str()));
        }
        // With no samples the loop never runs, so front() is never called on an empty vector.
        const uint8_t* first = samples.front().bytes.data();
        for (size_t k = 0; k < kSampleSize; ++k) {
            // Example: first byte 0x47 and this sample's 0x46 give xor 0x01, so the mask loses its
            // low bit. The first sample compared with itself clears nothing.
            mask[k] &= uint8_t(~(first[k] ^ s.bytes[k]));
            // Each pass rewrites data in full, so the last pass, under the final mask, decides it.
            data[k] = uint8_t(s.bytes[k] & mask[k]);
        }
    }
    if (progress) {
        progress->OnStep();
        progress->OnLog(FormatResource(str::AnalyseEnd, n));
    }
}

uint16_t MaskExtent(const uint8_t* mask) {
    size_t end = kSampleSize;
    while (end > 0 && mask[end - 1] == 0) --end;
    return uint16_t(end);
}

FileTypeSignature MaskedSignature(const std::array<uint8_t, 2 * kSampleSize>& area, uint16_t count, bool byBits) {
    FileTypeSignature signature;
    SignatureCondition c =
        SignatureCondition::Make(byBits ? CondMaskedBits : CondMasked, std::vector<uint8_t>(area.begin(), area.end()), 0);
    c.length = std::min(count, kMaxCompareCount);
    signature.conditions.push_back(std::move(c));
    return signature;
}

bool ComparesSomething(const FileTypeSignature& signature) {
    for (const SignatureCondition& c : signature.conditions) {
        if (c.kind != CondMasked && c.kind != CondMaskedBits) return true;
        // Mask bytes start at half, and only the first length of them count.
        const size_t half = c.data.size() / 2;
        for (size_t j = 0; j < c.length && j < half; ++j)
            if (c.data[half + j] != 0) return true;
    }
    return false;
}

int32_t FreeFormatId(const FileTypeDatabase& db) {
    int32_t id = kFirstUserFormatId;
    while (db.FindTypeById(id)) ++id;
    return id;
}

std::string SampleExtension(const std::string& path) { return FileTypeDatabase::NameExtension(path); }

}  // namespace vx
