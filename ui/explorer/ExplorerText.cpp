/*
 * Turns sizes, file times and names of found objects into the text the explorer shows, giving
 * empty text where there is nothing to show.
 */
#include "ui/explorer/ExplorerText.h"

#include <QDateTime>
#include <QLocale>

#include "common/Strings.h"
#include "fs/FatTime.h"
#include "objects/FoundObject.h"

namespace vx {

QString SizeText(uint64_t size, bool folder) {
    if (folder) return {};
    if (size == kSizeUnknown) return QString::fromUtf8(LoadString(str::Unknown));
    // Thresholds are strict and results are truncated: exactly 1048576 bytes gives "1024 KB",
    // while 1048577 gives "1 MB".
    if (size > 0x40000000ull) return QString::fromStdString(Format("%llu GB", (unsigned long long)(size >> 30)));
    if (size > 0x100000ull) return QString::fromStdString(Format("%llu MB", (unsigned long long)(size >> 20)));
    if (size > 1024) return QString::fromStdString(Format("%llu KB", (unsigned long long)(size >> 10)));
    return QString::number(size);
}

QString SizeText(const FoundObject& object) { return SizeText(object.size, object.IsFolder()); }

QString DateText(uint64_t fileTime) {
    // A zero file time means no time at all.
    if (fileTime == 0) return {};
    const QDateTime local = QDateTime::fromSecsSinceEpoch(FileTimeToUnixSeconds(fileTime), Qt::LocalTime);
    const QLocale locale;
    return QStringLiteral("%1 %2").arg(locale.toString(local.date(), QLocale::ShortFormat),
                                       locale.toString(local.time(), QLocale::ShortFormat));
}

QString DateTextOrUnknown(uint64_t fileTime) {
    // Unlike DateText, this reads a zero time as unknown instead of leaving it empty.
    return fileTime ? DateText(fileTime) : QString::fromUtf8(LoadString(str::Unknown));
}

QString NameText(const FoundObject& object) {
    // Volume nodes and nameless objects show no name.
    if (object.IsVolumeNode() || !object.name) return {};
    return QString::fromUtf8(object.name);
}

}  // namespace vx
