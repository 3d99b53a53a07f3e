/*
 * Finds which file types' signatures hold at one position of a buffer. The constructor skips
 * signatures with any ill-formed condition, copies the conditions of the rest into one flat array,
 * and files each signature either under an anchor (a byte one of its conditions fixes at a known
 * offset) in a per-offset table bucketed by that byte with an 8-byte value-and-mask prefilter, or
 * else in an always-tested list. Single find conditions of one format on that list that share
 * kind, offset and first byte are grouped so they are searched in one pass. Run reads each table's
 * anchor byte at the position, gathers the signatures whose prefilter passes, adds the always list
 * and tests them in ascending signature order, emitting a format when the first of its signatures
 * holds and skipping its later ones. MatchAt, MatchFormats and MatchIndices differ only in whether
 * they append the type's id, a pointer to it or its index.
 */
#include "signatures/FastMatcher.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <span>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx {

namespace {

// A byte that must stand at `offset` from the candidate position for the signature to hold; it
// keys the anchor table.
struct Anchor {
    int64_t offset;
    uint8_t byte;
};

// The byte a condition pins at a fixed offset whenever it holds.
bool AnchorOf(const SignatureCondition& c, Anchor& a) {
    // Fixed-width kinds pin their first data byte at the offset; a bytes condition of length zero
    // pins nothing. For the masked kinds the first half of data holds the values and the second
    // half the masks, so byte j's mask is data[half + j].
    switch (c.kind) {
        case CondByte:
        case CondWord:
        case CondDword:
        case CondQword:
            a = {c.offset, c.data[0]};
            return true;
        case CondBytes:
            if (c.length == 0) return false;
            a = {c.offset, c.data[0]};
            return true;
        // Any nonzero mask byte counts as fixing data[j]; the first such byte, at offset + j,
        // becomes the anchor.
        case CondMasked: {
            const size_t half = c.data.size() / 2;
            for (size_t j = 0; j < c.length; ++j)
                if (c.data[half + j] != 0) {
                    a = {int64_t(c.offset) + int64_t(j), c.data[j]};
                    return true;
                }
            // With no anchor the signature goes on the always-tested list.
            return false;
        }
        case CondMaskedBits: {
            // Only a byte compared in all its bits pins one value.
            const size_t half = c.data.size() / 2;
            for (size_t j = 0; j < c.length; ++j)
                if (c.data[half + j] == 0xFF) {
                    a = {int64_t(c.offset) + int64_t(j), c.data[j]};
                    return true;
                }
            return false;
        }
        default: return false;
    }
}

// What the signature's conditions pin in the 8 bytes from `anchor` (offsets
// from the candidate position).
void PinnedBytes(const std::vector<SignatureCondition>& conditions, int64_t anchor, uint8_t (&value)[8],
                 uint8_t (&mask)[8]) {
    std::memset(value, 0, sizeof value);
    std::memset(mask, 0, sizeof mask);
    auto pin = [&](int64_t at, uint8_t v, uint8_t bits = 0xFF) {
        // The value keeps only the masked bits, so Run can compare (word & mask) with it directly.
        if (at < anchor || at >= anchor + 8 || mask[at - anchor]) return;
        mask[at - anchor] = bits;
        value[at - anchor] = v & bits;
    };
    for (const SignatureCondition& c : conditions) {
        switch (c.kind) {
            case CondByte:
            case CondWord:
            case CondDword:
            case CondQword:
                // With a repeat the same bytes must also stand one further on: the first place holds them too.
                for (size_t j = 0; j < ConditionWidth(c.kind); ++j) pin(int64_t(c.offset) + int64_t(j), c.data[j]);
                break;
            case CondBytes:
                for (size_t j = 0; j < c.length; ++j) pin(int64_t(c.offset) + int64_t(j), c.data[j]);
                break;
            case CondMasked: {
                const size_t half = c.data.size() / 2;
                for (size_t j = 0; j < c.length; ++j)
                    if (c.data[half + j] != 0) pin(int64_t(c.offset) + int64_t(j), c.data[j]);
                break;
            }
            // A partial mask pins only its own bits, so the quick test compares just those.
            case CondMaskedBits: {
                const size_t half = c.data.size() / 2;
                for (size_t j = 0; j < c.length; ++j)
                    if (c.data[half + j] != 0) pin(int64_t(c.offset) + int64_t(j), c.data[j], c.data[half + j]);
                break;
            }
            // Other kinds, finds and ranges among them, add nothing to the quick test.
            default:
                break;
        }
    }
}

// With fold 0x20 both sides get bit 5 set, so 'A' (0x41) and 'a' (0x61) both compare as 0x61, and
// any two bytes that differ only in that bit match; with fold 0 it is a plain compare.
inline bool ByteEq(uint8_t x, uint8_t d, uint8_t fold) { return (x | fold) == (d | fold); }

// Compares p[j] with d[j] for j from `from` up to len; MultiFind starts at 1 because byte 0 has
// already been matched.
bool RestEqual(const uint8_t* p, const uint8_t* d, size_t from, size_t len, uint8_t fold) {
    for (size_t j = from; j < len; ++j)
        if (!ByteEq(p[j], d[j], fold)) return false;
    return true;
}

#if defined(__x86_64__)
// Queried once; the function-local static keeps the answer for every later call.
bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

// A condition that can join a find group: a find with at least two bytes
// (the first two pick the candidates) and a window shorter than a sector.
bool Groupable(const SignatureCondition& c) {
    // Example: a 5-byte find may start at any of the 507 places from its offset on, the last
    // ending at window byte 511.
    return (c.kind == CondFind || c.kind == CondFindNoCase) && c.length >= 2 && c.length < 512;
}

uint8_t FoldOf(const SignatureCondition& c) { return c.kind == CondFindNoCase ? 0x20 : 0x00; }

#if defined(__x86_64__)
// The candidate filter of MultiFind, 32 window starts at a time. Leaves `i`
// at the first start it did not test.
__attribute__((target("avx2"))) inline __m256i PairMask(const uint8_t* at, __m256i vfold, __m256i v0,
                                                         const __m256i* v1, size_t n) {
    // Lane k is all ones when at[k] with the fold applied equals d0 and at[k + 1] equals any of
    // the n second bytes. It loads 33 bytes from `at`, which is why callers keep i + 33 within the
    // buffer.
    const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), vfold);
    const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1)), vfold);
    __m256i any = _mm256_cmpeq_epi8(b, v1[0]);
    for (size_t p = 1; p < n; ++p) any = _mm256_or_si256(any, _mm256_cmpeq_epi8(b, v1[p]));
    return _mm256_and_si256(_mm256_cmpeq_epi8(a, v0), any);
}

// Hands each window start below `hi` whose first two bytes pass PairMask to `candidate`, lowest
// first, and returns true at the first one it accepts. On false, `i` is left at the first start
// not yet tested (hi after the tail step), where the SSE2 and scalar loops go on.
template <typename Candidate>
__attribute__((target("avx2"))) bool MultiFindAvx2(const uint8_t* buf, int64_t& i, int64_t hi, int64_t size,
                                                     uint8_t d0, const uint8_t* second, size_t n, uint8_t fold,
                                                     Candidate& candidate) {
    const __m256i vfold = _mm256_set1_epi8(char(fold));
    const __m256i v0 = _mm256_set1_epi8(char(d0));
    __m256i v1[8];
    for (size_t p = 0; p < n; ++p) v1[p] = _mm256_set1_epi8(char(second[p]));
    // Two blocks of 32 per step: one test for the common case of no candidate in either.
    while (i + 64 <= hi && i + 65 <= size) {
        const __m256i m0 = PairMask(buf + i, vfold, v0, v1, n), m1 = PairMask(buf + i + 32, vfold, v0, v1, n);
        const __m256i both = _mm256_or_si256(m0, m1);
        if (!_mm256_testz_si256(both, both)) {
            // Bit k of the 64-bit mask stands for start i + k, with m0 in the low half and m1 in
            // the high half; ctz takes the lowest set bit and bits &= bits - 1 clears it, so
            // candidates are tried in ascending order.
            uint64_t bits = uint32_t(_mm256_movemask_epi8(m0)) | (uint64_t(uint32_t(_mm256_movemask_epi8(m1))) << 32);
            while (bits) {
                if (candidate(i + __builtin_ctzll(bits))) return true;
                bits &= bits - 1;
            }
        }
        i += 64;
    }
    while (i + 32 <= hi && i + 33 <= size) {
        const __m256i m = PairMask(buf + i, vfold, v0, v1, n);
        if (!_mm256_testz_si256(m, m)) {
            unsigned bits = unsigned(_mm256_movemask_epi8(m));
            while (bits) {
                if (candidate(i + __builtin_ctz(bits))) return true;
                bits &= bits - 1;
            }
        }
        i += 32;
    }
    // The last few starts: one more step that ends at `hi`, overlapping what
    // was tested already (those starts are skipped).
    if (i < hi && hi >= 32 && hi + 1 <= size) {
        // Example: with hi = 100 and i = 96 after the 32-wide loop, j = 68; of lanes 68 to 99 only
        // 96 to 99 are passed on.
        const int64_t j = hi - 32;
        const __m256i m = PairMask(buf + j, vfold, v0, v1, n);
        unsigned bits = unsigned(_mm256_movemask_epi8(m));
        while (bits) {
            const int64_t at = j + __builtin_ctz(bits);
            if (at >= i && candidate(at)) return true;
            bits &= bits - 1;
        }
        // Every start below hi has now been tested, so the later loops do nothing.
        i = hi;
    }
    return false;
}
#endif

// Several find conditions sharing kind, offset and first byte: true when any
// of them holds, with the same result as testing each on its own. Window
// starts differ per condition by its length, so each candidate is checked
// against the window of the condition it would complete.
bool MultiFind(std::span<const SignatureCondition* const> cs, ByteSpan buffer, size_t position) {
    // n is capped at 8 to fit the local arrays, matching the largest group GroupFindSignatures
    // builds.
    constexpr size_t kMax = 8;
    const SignatureCondition& first = *cs[0];
    const uint8_t fold = FoldOf(first);
    const int64_t base = int64_t(position) + first.offset;
    const int64_t size = int64_t(buffer.size());
    const size_t n = std::min(cs.size(), kMax);
    int64_t hi[kMax];
    // base can be negative when the offset is, and no start may come before the buffer, hence the
    // clamp to 0.
    int64_t lo = std::max<int64_t>(base, 0), hiMax = lo;
    uint8_t second[kMax];
    for (size_t p = 0; p < n; ++p) {
        // hi[p] is one past the last start for condition p: within 512 bytes of base, and leaving
        // room for its whole length in the buffer. Example: from position 0 in a 4096-byte buffer,
        // a 5-byte find at offset 0 gets min(507, 4092) = 507 and a 14-byte one min(498, 4083) =
        // 498.
        hi[p] = std::min<int64_t>(base + int64_t(512 - cs[p]->length), size - int64_t(cs[p]->length) + 1);
        hiMax = std::max(hiMax, hi[p]);
        second[p] = uint8_t(cs[p]->data[1] | fold);
    }
    // Nothing to search, as when base lies at or past the buffer's end.
    if (lo >= hiMax) return false;
    const uint8_t* buf = buffer.data();
    const uint8_t d0 = uint8_t(first.data[0] | fold);
    // A start passes if, for some condition whose window still includes it, bytes 1 onward match;
    // byte 0 equals d0 for every member because grouping demands the same folded first byte.
    auto candidate = [&](int64_t i) {
        for (size_t p = 0; p < n; ++p)
            if (i < hi[p] && RestEqual(buf + i, cs[p]->data.data(), 1, cs[p]->length, fold)) return true;
        return false;
    };
    int64_t i = lo;
#if defined(__x86_64__)
    if (HaveAvx2() && MultiFindAvx2(buf, i, hiMax, size, d0, second, n, fold, candidate)) return true;
#endif
#if defined(__SSE2__)
    // The same pair filter 16 starts at a time, continuing from wherever the AVX2 path stopped.
    const __m128i vfold = _mm_set1_epi8(char(fold));
    const __m128i v0 = _mm_set1_epi8(char(d0));
    __m128i v1[kMax];
    for (size_t p = 0; p < n; ++p) v1[p] = _mm_set1_epi8(char(second[p]));
    while (i + 16 <= hiMax && i + 17 <= size) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i)), vfold);
        const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i + 1)), vfold);
        __m128i any = _mm_cmpeq_epi8(b, v1[0]);
        for (size_t p = 1; p < n; ++p) any = _mm_or_si128(any, _mm_cmpeq_epi8(b, v1[p]));
        unsigned bits = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, v0), any)));
        while (bits) {
            if (candidate(i + __builtin_ctz(bits))) return true;
            bits &= bits - 1;
        }
        i += 16;
    }
#endif
    // Scalar pass over the starts the vector loops could not reach without reading past the
    // buffer.
    for (; i < hiMax; ++i)
        if ((buf[i] | fold) == d0 && candidate(i)) return true;
    return false;
}

// A groupable find goes through MultiFind as a group of one, so a lone find and a grouped one
// share the same window and matching; other kinds use the condition's own Holds.
bool Holds(const SignatureCondition& c, ByteSpan buffer, size_t position) {
    if (Groupable(c)) {
        const SignatureCondition* one = &c;  // a single search is a group of one
        return MultiFind({&one, 1}, buffer, position);
    }
    return c.Holds(buffer, position);
}

}  // namespace

FastMatcher::FastMatcher(std::vector<std::shared_ptr<FileType>> types) : types_(std::move(types)) {
    struct Entry {
        uint8_t byte;
        uint32_t signature;
        QuickTest quick;
    };
    std::map<int32_t, std::vector<Entry>> byOffset;
    // f is the type's index in types_ and is stored as each signature's format, so the signatures
    // of one type get consecutive indices.
    for (uint32_t f = 0; f < types_.size(); ++f) {
        for (const FileTypeSignature& sig : types_[f]->signatures) {
            // A signature with a condition that can never be evaluated never matches.
            if (std::any_of(sig.conditions.begin(), sig.conditions.end(),
                            [](const SignatureCondition& c) { return !c.WellFormed(); }))
                continue;
            const uint32_t index = uint32_t(signatures_.size());
            // The conditions are copied into conditions_ and addressed by their first index and
            // count.
            signatures_.push_back({f, uint32_t(conditions_.size()), uint32_t(sig.conditions.size())});
            conditions_.insert(conditions_.end(), sig.conditions.begin(), sig.conditions.end());
            Anchor a{};
            bool anchored = false;
            // The first condition with an anchor decides; its offset must fit int32_t to key
            // byOffset, and otherwise the signature is always tested.
            for (const SignatureCondition& c : sig.conditions)
                if (AnchorOf(c, a)) {
                    anchored = a.offset >= std::numeric_limits<int32_t>::min() &&
                               a.offset <= std::numeric_limits<int32_t>::max();
                    break;
                }
            if (anchored) {
                uint8_t value[8], mask[8];
                PinnedBytes(sig.conditions, a.offset, value, mask);
                QuickTest quick;
                std::memcpy(&quick.value, value, 8);
                std::memcpy(&quick.mask, mask, 8);
                // The std::map keeps the tables in ascending offset order.
                byOffset[int32_t(a.offset)].push_back({a.byte, index, quick});
            } else
                always_.push_back(index);
        }
    }
    for (auto& [offset, entries] : byOffset) {
        AnchorTable t;
        t.offset = offset;
        t.begin.fill(0);
        // Counting sort by byte: after the prefix sum, the entries for byte b sit in [begin[b],
        // begin[b + 1]), which is why begin has 257 slots. Example: bytes 0x25, 0x25 and 0x89 give
        // begin[0..0x25] = 0, begin[0x26..0x89] = 2 and the rest 3.
        for (const Entry& e : entries) ++t.begin[e.byte + 1];
        for (size_t b = 1; b < t.begin.size(); ++b) t.begin[b] += t.begin[b - 1];
        t.entries.resize(entries.size());
        t.quick.resize(entries.size());
        std::array<uint32_t, 257> fill = t.begin;
        for (const Entry& e : entries) {  // ascending within a byte
            t.quick[fill[e.byte]] = e.quick;
            t.entries[fill[e.byte]++] = e.signature;
        }
        anchors_.push_back(std::move(t));
    }
    // Needs signatures_ and always_ to be complete, so it comes last.
    GroupFindSignatures();
}

// Only always-tested signatures made of a single groupable find take part. From each ungrouped
// one, the scan takes the following always_ entries while the format stays the same, keeping those
// with the same kind, offset and folded first byte, up to 8; a group needs at least two members.
// Keeping to one format matters because a group match shows that some member holds, not which one,
// and Run emits the member's format.
void FastMatcher::GroupFindSignatures() {
    auto single = [&](uint32_t s) -> const SignatureCondition* {
        const Signature& sig = signatures_[s];
        return sig.count == 1 && Groupable(conditions_[sig.first]) ? &conditions_[sig.first] : nullptr;
    };
    for (size_t k = 0; k < always_.size(); ++k) {
        const SignatureCondition* c = single(always_[k]);
        if (!c || signatures_[always_[k]].group >= 0) continue;
        FindGroup g;
        g.conditions.push_back(c);
        std::vector<uint32_t> members{always_[k]};
        for (size_t j = k + 1; j < always_.size() && g.conditions.size() < 8; ++j) {
            const Signature& other = signatures_[always_[j]];
            if (other.format != signatures_[always_[k]].format) break;
            const SignatureCondition* o = single(always_[j]);
            if (!o || o->kind != c->kind || o->offset != c->offset ||
                (o->data[0] | FoldOf(*o)) != (c->data[0] | FoldOf(*c)))
                continue;
            g.conditions.push_back(o);
            members.push_back(always_[j]);
        }
        if (members.size() < 2) continue;
        for (uint32_t m : members) signatures_[m].group = int32_t(groups_.size());
        groups_.push_back(std::move(g));
    }
}

bool FastMatcher::GroupMatches(const FindGroup& g, ByteSpan buffer, size_t position) const {
    return MultiFind(g.conditions, buffer, position);
}

FastMatcher::~FastMatcher() = default;

// Every condition must hold; testing stops at the first that fails, in the signature's own order.
bool FastMatcher::SignatureMatches(const Signature& s, ByteSpan buffer, size_t position) const {
    for (uint32_t k = 0; k < s.count; ++k)
        if (!Holds(conditions_[s.first + k], buffer, position)) return false;
    return true;
}

template <typename Emit>
void FastMatcher::Run(ByteSpan buffer, size_t position, Emit&& emit) const {
    // Candidate signatures: a small stack array, spilling to the heap only for
    // databases with a great many signatures on one anchor byte.
    constexpr size_t kInline = 128;
    uint32_t inlineBuf[kInline];
    std::vector<uint32_t> spill;
    uint32_t* cand = inlineBuf;
    size_t n = 0, cap = kInline;
    auto push = [&](const uint32_t* from, size_t count) {
        if (n + count > cap) {
            // On the first overflow the inline contents move to the heap; after that spill grows
            // in place, at least doubling each time.
            if (cand == inlineBuf) spill.assign(inlineBuf, inlineBuf + n);
            spill.resize(std::max(cap * 2, n + count));
            cand = spill.data();
            cap = spill.size();
        }
        std::memcpy(cand + n, from, count * sizeof(uint32_t));
        n += count;
    };
    size_t sources = 0;
    const int64_t size = int64_t(buffer.size());
    for (const AnchorTable& t : anchors_) {
        const int64_t at = int64_t(position) + t.offset;
        // An anchor outside the buffer adds no candidates.
        if (at < 0 || at >= size) continue;
        const uint8_t b = buffer[size_t(at)];
        const uint32_t from = t.begin[b], to = t.begin[b + 1];
        if (from == to) continue;
        const size_t before = n;
        // word, value and mask were all copied from byte arrays in memory order, so the
        // AND-compare checks the same bytes on any host byte order; a signature that fails it is
        // dropped without running its conditions.
        if (at + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, buffer.data() + at, 8);
            for (uint32_t k = from; k < to; ++k)
                if ((word & t.quick[k].mask) == t.quick[k].value) push(&t.entries[k], 1);
        } else {
            // Near the buffer's end the signature's own conditions decide.
            push(t.entries.data() + from, to - from);
        }
        // Counts the tables that added anything; a single source is already in ascending order.
        if (n != before) ++sources;
    }
    if (!always_.empty()) {
        push(always_.data(), always_.size());
        ++sources;
    }
    // Merging several sources needs the sort so that indices ascend and each format's signatures
    // sit together, which the lastFormat skip relies on.
    if (sources > 1) std::sort(cand, cand + n);
    uint32_t lastFormat = std::numeric_limits<uint32_t>::max();
    int32_t lastGroup = -1;  // a group already searched at this position without a match
    for (size_t i = 0; i < n; ++i) {
        const Signature& s = signatures_[cand[i]];
        if (s.format == lastFormat) continue;
        // A group's members are tested together once; later members of a group that just failed
        // are skipped.
        if (s.group >= 0) {
            if (s.group == lastGroup) continue;
            lastGroup = s.group;
            if (GroupMatches(groups_[size_t(s.group)], buffer, position)) {
                lastFormat = s.format;
                emit(s.format);
            }
            continue;
        }
        if (SignatureMatches(s, buffer, position)) {
            lastFormat = s.format;
            emit(s.format);
        }
    }
}

// Appends the id of each matched type in types_ order; MatchFormats appends pointers and
// MatchIndices indices into types_, in the same order.
void FastMatcher::MatchAt(ByteSpan buffer, size_t position, std::vector<int32_t>& out) const {
    Run(buffer, position, [&](uint32_t f) { out.push_back(types_[f]->Id()); });
}

void FastMatcher::MatchFormats(ByteSpan buffer, size_t position, std::vector<const FileType*>& out) const {
    Run(buffer, position, [&](uint32_t f) { out.push_back(types_[f].get()); });
}

void FastMatcher::MatchIndices(ByteSpan buffer, size_t position, std::vector<uint32_t>& out) const {
    Run(buffer, position, [&](uint32_t f) { out.push_back(f); });
}

}  // namespace vx
