// PDF and PostScript. PDF: the document ends at its last "%%EOF" marker. After each marker the
// bytes that follow decide: another revision (an incremental update, or the
// rest of a linearised file) goes on to the next marker; anything else ends
// the document after the marker's line end. The search stops at a file of
// its own: a marker past it closes another document.
#include <algorithm>

#include "signatures/sizes/SizeRule.h"

namespace vx {

namespace eps {
inline constexpr uint32_t DosMagic = 0xC5D0D3C6;  // as a big-endian word
inline constexpr uint64_t PostScriptAt = 4, WmfAt = 12, TiffAt = 20;  // each an offset, then a length
inline constexpr uint64_t DosHeaderSize = 30;
}  // namespace eps

namespace {
bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The bytes at `at` (after blanks) continue the document.
bool RevisionFollows(BoundedReader& r, uint64_t at) {
    ByteSpan v = r.View(at, 256);
    size_t i = 0;
    while (i < v.size() && IsSpace(v[i])) ++i;
    const std::string_view rest(reinterpret_cast<const char*>(v.data()) + i, v.size() - i);
    if (rest.starts_with("xref") || rest.starts_with("trailer") || rest.starts_with("startxref")) return true;
    // "12 0 obj"
    size_t k = 0;
    while (k < rest.size() && IsDigit(uint8_t(rest[k]))) ++k;
    if (k == 0 || k >= rest.size() || rest[k] != ' ') return false;
    ++k;
    const size_t generation = k;
    while (k < rest.size() && IsDigit(uint8_t(rest[k]))) ++k;
    if (k == generation) return false;
    while (k < rest.size() && IsSpace(uint8_t(rest[k]))) ++k;
    return rest.substr(k).starts_with("obj");
}

// The "startxref" before the marker at `eof` names where the last cross-
// reference section starts: a table ("xref") or a stream object. When it
// names neither, the marker closes another document (this one's later
// clusters lie elsewhere). False only then.
bool XrefFits(BoundedReader& r, uint64_t eof) {
    const uint64_t from = eof > 1024 ? eof - 1024 : 0;
    uint64_t key = BoundedReader::kNotFound;
    for (uint64_t at = from;;) {
        const uint64_t hit = r.Find(at, eof, "startxref");
        if (hit == BoundedReader::kNotFound) break;
        key = hit;
        at = hit + 1;
    }
    if (key == BoundedReader::kNotFound) return true;
    ByteSpan v = r.View(key + 9, 32);
    size_t i = 0;
    while (i < v.size() && IsSpace(v[i])) ++i;
    uint64_t offset = 0;
    size_t digits = 0;
    for (; i < v.size() && IsDigit(v[i]) && digits < 19; ++i, ++digits) offset = offset * 10 + (v[i] - '0');
    if (digits == 0) return true;
    if (offset >= eof) return false;
    uint64_t at = offset;
    ByteSpan lead = r.View(at, 8);
    size_t k = 0;
    while (k < lead.size() && IsSpace(lead[k])) ++k;
    at += k;
    return r.Equals(at, "xref") || RevisionFollows(r, at);
}
// The end of the line that ends at `at` ("\r", "\n" or "\r\n" passed).
uint64_t PastLineEnd(BoundedReader& r, uint64_t end) {
    uint8_t c = 0;
    if (r.U8(end, c) && c == '\r') {
        ++end;
        if (r.U8(end, c) && c == '\n') ++end;
    } else if (c == '\n') {
        ++end;
    }
    return end;
}
}  // namespace

StructuralSize PdfSize(BoundedReader& r) {
    if (!r.Equals(0, "%PDF-")) return StructuralSize::Reject();
    uint64_t from = 5, files = 0;
    for (;;) {
        const uint64_t hit = r.FindEndMarker(from, "%%EOF", files);
        // Cut short by the next file: what lies before it is kept.
        if (hit == BoundedReader::kNotFound) return files < r.Limit() ? StructuralSize::Broken(files) : StructuralSize{};
        const uint64_t end = PastLineEnd(r, hit + 5);
        if (!RevisionFollows(r, end)) {
            if (!XrefFits(r, hit)) return StructuralSize::Broken();
            return StructuralSize::Sized(end);
        }
        from = end;
    }
}

// PostScript: the DOS EPS binary header states where its PostScript, WMF
// and TIFF sections lie; plain PostScript ends after its "%%EOF" comment.
StructuralSize PostScriptSize(BoundedReader& r) {
    if (r.Equals(0, "%!PS")) {
        uint64_t files = 0;
        const uint64_t hit = r.FindEndMarker(4, "%%EOF", files);
        if (hit == BoundedReader::kNotFound) return files < r.Limit() ? StructuralSize::Broken(files) : StructuralSize{};
        return StructuralSize::Sized(PastLineEnd(r, hit + 5));
    }
    uint32_t magic = 0;
    if (!r.Be32(0, magic)) return {};
    if (magic != eps::DosMagic) return StructuralSize::Reject();
    uint64_t end = eps::DosHeaderSize;
    for (const uint64_t field : {eps::PostScriptAt, eps::WmfAt, eps::TiffAt}) {
        uint32_t at = 0, length = 0;
        if (!r.Le32(field, at) || !r.Le32(field + 4, length)) return {};
        if (length == 0) continue;
        if (at < eps::DosHeaderSize) return StructuralSize::Reject();
        end = std::max(end, uint64_t(at) + length);
    }
    uint32_t postScript = 0;
    if (!r.Le32(eps::PostScriptAt, postScript) || !r.Equals(postScript, "%!PS")) return StructuralSize::Reject();
    return StructuralSize::Sized(end);
}

}  // namespace vx
