/*
 * Turns a source name into one path component by replacing unwanted bytes one at a time. When the
 * result is still too long, it splits off a short extension and cuts the stem on a UTF-8 boundary
 * so stem, suffix and extension fit the limit. The numbered and damaged variants reuse that split
 * and fit on an already safe name.
 */
#include "recovery/SafeName.h"

#include "common/Strings.h"

namespace vx {

namespace {

// Largest prefix of `text` of at most `limit` bytes that ends on a UTF-8
// character boundary.
std::string_view Utf8Prefix(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Splits off an extension worth keeping: a dot after the first character and
// at most 32 bytes after it.
void SplitExtension(std::string_view name, std::string_view& stem, std::string_view& extension) {
    size_t dot = name.rfind('.');
    // A leading dot, as in ".profile", or more than 32 bytes after the last dot means no extension
    // is kept.
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 33) {
        stem = name;
        extension = {};
        return;
    }
    stem = name.substr(0, dot);
    extension = name.substr(dot);
}

std::string Fit(std::string_view stem, std::string_view suffix, std::string_view extension) {
    size_t room = kMaxNameBytes - suffix.size() - extension.size();
    std::string out(Utf8Prefix(stem, room));
    // An empty stem, as when suffix and extension take all the room, becomes "_".
    if (out.empty()) out = "_";
    out += suffix;
    out += extension;
    return out;
}

}  // namespace

std::string SafeFileName(std::string_view name) {
    std::string clean;
    clean.reserve(name.size());
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        clean += (c == '/' || u < 0x20 || u == 0x7F) ? '_' : c;
    }
    if (clean.empty()) return "_";
    if (clean == "." || clean == "..") return "_" + clean;
    if (clean.size() <= kMaxNameBytes) return clean;
    std::string_view stem, extension;
    SplitExtension(clean, stem, extension);
    return Fit(stem, {}, extension);
}

std::string SafeStreamFileName(std::string_view name) {
    std::string joined(name);
    // Only the first colon is replaced; any later ones are kept by SafeFileName.
    if (const size_t colon = joined.find(':'); colon != std::string::npos) joined[colon] = '_';
    return SafeFileName(joined);
}

std::string NumberedName(const std::string& safeName, unsigned n) {
    std::string_view stem, extension;
    SplitExtension(safeName, stem, extension);
    // For "photo.jpg" and n 2 the result is "photo (2).jpg".
    return Fit(stem, " (" + std::to_string(n) + ")", extension);
}

std::string DamagedName(const std::string& safeName) {
    std::string_view stem, extension;
    SplitExtension(safeName, stem, extension);
    return Fit(stem, LoadString(str::DamagedNameMark), extension);
}

}  // namespace vx
