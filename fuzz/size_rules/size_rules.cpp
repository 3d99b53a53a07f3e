// The structural size rules of the lost-file search, each over a file in
// memory. Input: a 32-bit format id (one without a rule is taken as the
// rule list's id at that index), one byte choosing how far the rule may read
// (its value modulo 48; 0: the input's end; n: 2^n bytes, past the input
// nothing can be read) and where a file of its own begins for the rules
// that search forward (its value divided by 48, times 1 KiB; 0: nowhere),
// then the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/Bytes.h"
#include "fuzz/support/FuzzSupport.h"
#include "signatures/FileTypeDatabase.h"
#include "signatures/sizes/BoundedReader.h"
#include "signatures/sizes/SizeRule.h"

using namespace vx;

namespace {

const std::vector<int32_t>& RuleIds() {
    static const std::vector<int32_t> ids = [] {
        std::vector<int32_t> out;
        for (const std::unique_ptr<FileType>& t : BuildBuiltinTypes())
            if (FindSizeRule(t->Id()).rule) out.push_back(t->Id());
        return out;
    }();
    return ids;
}

 // A file of its own begins at `stop` (when not 0).
class StoppingSource final : public IByteSource {
public:
    StoppingSource(ByteSpan data, uint64_t stop) : memory_(data), stop_(stop) {}
    const uint8_t* Direct(uint64_t position, size_t length) override { return memory_.Direct(position, length); }
    ByteSpan InMemory(uint64_t position) override { return memory_.InMemory(position); }
    size_t ReadAt(uint64_t position, uint8_t* out, size_t length) override {
        return memory_.ReadAt(position, out, length);
    }
    uint64_t NextFileStart(uint64_t from, uint64_t to) override {
        fuzz::Require(from % 512 == 0 && from <= to, "a search for the next file from no sector start");
        return stop_ && stop_ >= from && stop_ < to ? stop_ : to;
    }

private:
    MemoryByteSource memory_;
    uint64_t stop_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || RuleIds().empty()) return 0;
    int32_t id = int32_t(le32(ByteSpan(data, size), 0));
    const SizeRuleEntry entry = FindSizeRule(id);
    if (!entry.rule) id = RuleIds()[uint32_t(id) % RuleIds().size()];
    const ByteSpan file(data + 5, size - 5);
    const uint8_t reach = data[4] % 48;
    const uint64_t available = reach ? uint64_t(1) << reach : file.size();
    const uint64_t stop = uint64_t(data[4] / 48) * 1024;
    StoppingSource source(file, stop);
    std::vector<uint8_t> window;
    const StructuralSize result = ReadStructuralSize(id, source, 0, available, window);
    if (result.verdict == SizeVerdict::Sized) {
        fuzz::Require(result.size <= available, "a size past what may be read");
        fuzz::Require(result.size <= FindSizeRule(id).ceiling, "a size past the format's ceiling");
    }
    if (result.verdict == SizeVerdict::Damaged && result.size) {
        // The valid part lies inside what may be read (a box's stated
        // length may jump over bytes that cannot be read: unreadable sectors).
        fuzz::Require(result.size <= available, "a valid part past what may be read");
        fuzz::Require(result.size >= kMinDamagedPart, "a bare header kept as a damaged file");
    }
    return 0;
}
