/*
 * Decides whether one found object passes the explorer's filter. SetSizeClass and SetDateClass
 * turn a chosen class into a size limit with a comparison and a from–to window of file times.
 * Matches then tests a record against those limits and against the deleted-only, folder and
 * name-pattern settings. Both setters must run before Matches for their limits to be current.
 */
#include "ui/explorer/SearchCriteria.h"

#include <chrono>

#include "objects/FoundObject.h"
#include "ui/explorer/ExplorerFilter.h"

namespace vx {

namespace {
// File time counts 100-nanosecond ticks, so one second is ten million of them.
constexpr uint64_t kSecond = 10000000ull;  // file-time units
constexpr uint64_t kUnixEpoch = 116444736000000000ull;
}  // namespace

// Microseconds since the Unix epoch, times 10, give ticks; kUnixEpoch then shifts them onto the
// file-time scale.
uint64_t FileTimeNow() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpoch + uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(since).count()) * 10;
}

void SearchCriteria::SetSizeClass(int choice, int32_t value, int unit, int comparison) {
    sizeChoice = choice;
    sizeValue = value;
    switch (choice) {
        // Small means under 102400 bytes (100 KB) and medium means under 1 MB, so medium also
        // takes every small file; large means over 1 MB.
        case kSizeSmall: sizeLimit = 102400; sizeMode = kSizeSmaller; break;
        case kSizeMedium: sizeLimit = 0x100000; sizeMode = kSizeSmaller; break;
        case kSizeLarge: sizeLimit = 0x100000; sizeMode = kSizeLarger; break;
        case kSizeSpecify: {
            static constexpr uint64_t kUnits[] = {1, 1024, 0x100000, 0x40000000};
            // An out-of-range unit falls back to KB. For example, value 5 with unit 2 gives 5 ×
            // 1048576 = 5242880 bytes.
            sizeLimit = uint64_t(int64_t(value)) * kUnits[unit >= 0 && unit < 4 ? unit : 1];
            // Comparison 1 means larger, 2 means smaller, and anything else means equal.
            sizeMode = comparison == 1 ? kSizeLarger : comparison == 2 ? kSizeSmaller : kSizeEqual;
            break;
        }
        default: sizeLimit = 0; sizeMode = kSizeEqual; break;
    }
}

void SearchCriteria::SetDateClass(int choice, uint64_t now, uint64_t specifiedFrom, uint64_t specifiedTo) {
    dateChoice = choice;
    switch (choice) {
        // The windows are 7, 28 and 365 days in seconds, scaled to ticks.
        case kDatePastWeek: to = now; from = now - 604800 * kSecond; break;
        case kDatePastMonth: to = now; from = now - 2419200 * kSecond; break;
        case kDatePastYear: to = now; from = now - 31536000 * kSecond; break;
        case kDateSpecify: from = specifiedFrom; to = specifiedTo; break;
        // Any other choice leaves from and to as they were; Matches skips the window only for
        // kDateAny.
        default: break;
    }
}

bool SearchCriteria::Matches(const FoundObject& record) const {
    if (deletedOnly && !record.IsDeleted()) return false;
    if (ignoreFolders && record.IsFolder()) return false;
    if (record.IsVolumeNode() || !record.name || !*record.name) return false;
    // An empty pattern matches every name.
    if (!WildcardMatch(pattern.empty() ? "*" : pattern.c_str(), record.name, true)) return false;
    // Both ends of the window are inclusive.
    if (dateChoice != kDateAny && (record.modified < from || record.modified > to)) return false;
    // Folders, and records whose size is unknown, pass the size test whatever the limit.
    if (sizeChoice != kSizeAny && !record.IsFolder() && record.SizeKnown()) {
        if (sizeMode == kSizeSmaller && !(record.size < sizeLimit)) return false;
        if (sizeMode == kSizeLarger && !(record.size > sizeLimit)) return false;
        if (sizeMode == kSizeEqual && record.size != sizeLimit) return false;
    }
    return true;
}

}  // namespace vx
