/*
 * Builds the explorer's icons on first use. Each image-list entry takes a themed icon or a
 * resource fallback, draws it at 16x16 and paints a mark over it. ImageIcon caches the result per
 * entry, and ImageOf and ImageOfDrive pick the entry for an object or a drive.
 */
#include "ui/explorer/ObjectIcons.h"

#include <QPainter>
#include <QPixmap>
#include <array>

#include "device/Volume.h"
#include "objects/FoundObject.h"

namespace vx {

namespace {

// Combined marks draw both of their parts.
enum class Mark { None, Deleted, ContainsDeleted, Lost, SeenAgain, DeletedSeenAgain, Damaged, DeletedDamaged };

struct ImageSource {
    const char* themeName;
    const char* fallback;  // file below :/explorer/icons/
    Mark mark;
};

// In image-list order.
constexpr std::array<ImageSource, kImageCount> kImages = {{
    {"text-x-generic", "text-x-generic", Mark::None},
    {"text-x-generic", "text-x-generic", Mark::Deleted},
    {"folder", "folder", Mark::None},
    {"folder-open", "folder-open", Mark::None},
    {"folder", "folder", Mark::ContainsDeleted},
    {"folder-open", "folder-open", Mark::ContainsDeleted},
    {"folder", "folder", Mark::Deleted},
    {"folder-open", "folder-open", Mark::Deleted},
    {"folder-saved-search", "folder-saved-search", Mark::Lost},
    {"folder-saved-search", "folder-saved-search", Mark::Lost},
    {"text-x-generic", "text-x-generic", Mark::SeenAgain},
    {"text-x-generic", "text-x-generic", Mark::DeletedSeenAgain},
    {"computer", "computer", Mark::None},
    {"user-trash", "user-trash", Mark::None},
    {"drive-harddisk", "drive-harddisk", Mark::None},
    {"drive-harddisk", "drive-harddisk", Mark::None},
    {"media-optical", "media-optical", Mark::None},
    {"media-removable", "media-removable", Mark::None},
    {"drive-harddisk", "drive-harddisk", Mark::Lost},
    {"drive-removable-media", "drive-removable-media", Mark::None},
    {"drive-harddisk", "drive-harddisk", Mark::SeenAgain},
    {"text-x-generic", "text-x-generic", Mark::Damaged},
    {"text-x-generic", "text-x-generic", Mark::DeletedDamaged},
}};

// Draws a red cross in the bottom-right quarter of the 16x16 picture.
void DrawCross(QPainter& p) {
    p.setPen(QPen(QColor(200, 0, 0), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
    p.drawLine(QPointF(14.5, 9.5), QPointF(9.5, 14.5));
}

// A broken corner: the file is kept only in part.
void DrawBreak(QPainter& p) {
    // Draws an orange zigzag near the top-right corner.
    p.setPen(QPen(QColor(230, 150, 0), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF zigzag[] = {{9.0, 1.5}, {11.5, 4.0}, {10.0, 5.5}, {14.5, 6.5}};
    p.drawPolyline(zigzag, 4);
}

void DrawDot(QPainter& p, const QColor& color, QPointF centre) {
    // The white outline sets the dot apart from the picture below it.
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(color);
    p.drawEllipse(centre, 3.2, 3.2);
}

QPixmap Marked(const QPixmap& base, Mark mark) {
    QPixmap out(16, 16);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // Keeping the aspect ratio stops a non-square source from being stretched on the transparent
    // canvas.
    p.drawPixmap(0, 0, base.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    switch (mark) {
        case Mark::Deleted: DrawCross(p); break;
        // Folders with deleted contents get an orange dot at the bottom right and lost ones a grey
        // dot; seen-again puts a blue dot at the bottom left.
        case Mark::ContainsDeleted: DrawDot(p, QColor(230, 130, 0), {12.5, 12.5}); break;
        case Mark::Lost: DrawDot(p, QColor(120, 120, 120), {12.5, 12.5}); break;
        case Mark::SeenAgain: DrawDot(p, QColor(30, 100, 220), {3.5, 12.5}); break;
        case Mark::DeletedSeenAgain:
            DrawCross(p);
            DrawDot(p, QColor(30, 100, 220), {3.5, 12.5});
            break;
        case Mark::Damaged: DrawBreak(p); break;
        case Mark::DeletedDamaged:
            DrawCross(p);
            DrawBreak(p);
            break;
        case Mark::None: break;
    }
    return out;
}

}  // namespace

void UseDesktopIconTheme() {
    // As a function-local static, the lambda runs once per process, on the first call.
    static const bool once = [] {
        // Acts only when no theme is set or the theme is hicolor, so a desktop theme that is
        // already set is left alone.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
            QStringList paths = QIcon::themeSearchPaths();
            if (!paths.contains(QStringLiteral("/usr/share/icons"))) paths << QStringLiteral("/usr/share/icons");
            QIcon::setThemeSearchPaths(paths);
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        }
        return true;
    }();
    (void)once;
}

const QIcon& ImageIcon(int image) {
    static std::array<QIcon, kImageCount> icons;
    // An out-of-range image shows as a plain file.
    if (image < 0 || image >= kImageCount) image = kImageFile;
    QIcon& icon = icons[size_t(image)];
    // A null icon means the entry has not been built yet.
    if (icon.isNull()) {
        UseDesktopIconTheme();
        const ImageSource& source = kImages[size_t(image)];
        const QIcon fallback(QStringLiteral(":/explorer/icons/%1.png").arg(QLatin1String(source.fallback)));
        const QIcon themed = QIcon::fromTheme(QLatin1String(source.themeName), fallback);
        QPixmap base = themed.pixmap(16, 16);
        // If the theme gives nothing at this size, the resource fallback is used directly.
        if (base.isNull()) base = fallback.pixmap(16, 16);
        icon = QIcon(Marked(base, source.mark));
    }
    // The reference stays valid for the life of the process.
    return icon;
}

int ImageOfDrive(const CVolume& volume) {
    switch (volume.kind) {
        case VolumeKind::Physical: return volume.driveType == kDriveRemovable ? kImageRemovable : kImagePhysical;
        case VolumeKind::Logical:
            // A seen-again logical drive gets its own picture before the removable check.
            if (volume.rootRecord.Is(object_flag::SeenAgain)) return kImageLogicalSeenAgain;
            return volume.driveType == kDriveRemovable ? kImageRemovable : kImageLogical;
        case VolumeKind::Virtual: return kImageVirtual;
        case VolumeKind::Image: return kImageImage;
        case VolumeKind::Found: return kImageFound;
        case VolumeKind::ComputerNode: return kImageComputer;
        case VolumeKind::RecycleBinNode: return kImageRecycleBin;
    }
    // Reached for a kind outside the listed ones.
    return kImageLogical;
}

int ImageOf(const FoundObject& object, int32_t rootId, bool expanded) {
    if (object.IsFolder()) {
        int image = kImageFolder;
        // The root of a collection with no parent always shows open.
        if (object.id == rootId && object.parent < 0) return kImageOpenFolder;
        // Folders under LostFiles return here, so they never take the open picture.
        if (object.parent == object_id::LostFiles) return kImageDeletedFolder;
        if (object.id == object_id::LostFolders || object.parent == object_id::LostFolders) image = kImageLostFolder;
        else if (object.IsDeleted()) image = kImageDeletedFolder;
        else if (object.Is(object_flag::ContainsDeleted)) image = kImageFolderWithDeleted;
        // Closed and open pictures sit in pairs, so expanded takes the next entry: kImageFolder 2
        // becomes kImageOpenFolder 3.
        return expanded ? image + 1 : image;
    }
    // Damage is checked before seen-again, so a damaged file never shows the seen-again dot.
    if (object.Is(object_flag::Damaged)) return object.IsDeleted() ? kImageDeletedDamagedFile : kImageDamagedFile;
    const bool again = object.Is(object_flag::SeenAgain);
    if (object.IsDeleted()) return again ? kImageDeletedFileSeenAgain : kImageDeletedFile;
    return again ? kImageFileSeenAgain : kImageFile;
}

}  // namespace vx
