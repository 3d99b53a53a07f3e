/*
 * Converts between a format's signature conditions and a flat image of 512 pattern bytes, 512 mask
 * bytes and a compared byte count, and shows that image in two hex views. ShowSignature builds the
 * image. Edited compares the views and controls against what was shown. Signature turns the
 * current state back into one masked condition.
 */
#include "ui/formats/SignatureDataViewCtrl.h"

#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>
#include <cstring>

#include "common/Strings.h"
#include "ui/viewer/HexEditorCtrl.h"

namespace vx {

namespace {
QString S(int id) { return QString::fromUtf8(LoadString(id)); }
// Size of each half: a masked condition's data holds the pattern in its first 512 bytes and the
// mask in the next 512.
constexpr size_t kHalf = 512;
}  // namespace

SignatureImage ImageOfSignature(const FileTypeSignature& signature) {
    SignatureImage image;
    size_t end = 0;
    bool wholeBytes = false;
    for (const SignatureCondition& c : signature.conditions) {
        const bool masked = c.kind == CondMasked || c.kind == CondMaskedBits;
        // Masked data must be exactly two halves long and start inside the first half. The copy is
        // cut at 512, so a condition at offset 500 with length 20 fills bytes 500 to 511.
        if (masked && c.data.size() == 2 * kHalf && c.offset >= 0 && size_t(c.offset) < kHalf) {
            (c.kind == CondMaskedBits ? image.bits : wholeBytes) = true;
            const size_t n = std::min<size_t>(c.length, kHalf - size_t(c.offset));
            for (size_t j = 0; j < n; ++j) {
                image.pattern[size_t(c.offset) + j] = c.data[j];
                image.mask[size_t(c.offset) + j] = c.data[kHalf + j];
            }
            end = std::max(end, size_t(c.offset) + n);
            continue;
        }
        const bool fixed = c.kind == CondByte || c.kind == CondWord || c.kind == CondDword || c.kind == CondQword ||
                           c.kind == CondBytes;
        const size_t width = c.kind == CondBytes ? c.length : ConditionWidth(c.kind);
        // Other kinds of conditions, repeated ones, and fixed ones that run past 512 bytes or lack
        // data make the image read-only. The loop still goes on, so the rest is shown.
        if (!fixed || c.repeat != 0 || c.offset < 0 || size_t(c.offset) + width > kHalf || c.data.size() < width) {
            image.editable = false;
            continue;
        }
        for (size_t j = 0; j < width; ++j) {
            image.pattern[size_t(c.offset) + j] = c.data[j];
            // Fixed bytes compare whole bytes, so they get a full mask.
            image.mask[size_t(c.offset) + j] = 0xFF;
        }
        end = std::max(end, size_t(c.offset) + width);
    }
    // One image compares either bits or whole bytes, not both.
    if (image.bits && wholeBytes) image.editable = false;
    // The count reaches the end of the furthest condition: a dword at offset 8 on its own gives
    // 12.
    image.count = uint16_t(end);
    return image;
}

FileTypeSignature SignatureOfImage(const SignatureImage& image) {
    std::vector<uint8_t> data(2 * kHalf);
    std::memcpy(data.data(), image.pattern.data(), kHalf);
    std::memcpy(data.data() + kHalf, image.mask.data(), kHalf);
    FileTypeSignature signature;
    signature.conditions.push_back(
        SignatureCondition::Make(image.bits ? CondMaskedBits : CondMasked, std::move(data), 0,
                                 std::max<uint16_t>(image.count, 1)));
    signature.conditions.back().length = image.count;
    return signature;
}

CSignatureDataViewCtrl::CSignatureDataViewCtrl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QGridLayout(this);
    dataView = new CHexEditorCtrl(this);
    maskView = new CHexEditorCtrl(this);
    count = new QSpinBox(this);
    count->setRange(0, int(kHalf));
    note_ = new QLabel(S(str::SignatureNotEditable), this);
    note_->setWordWrap(true);
    note_->hide();
    layout->addWidget(new QLabel(S(str::SignatureData), this), 0, 0);
    layout->addWidget(dataView, 1, 0, 1, 2);
    layout->addWidget(new QLabel(S(str::SignatureMask), this), 2, 0);
    layout->addWidget(maskView, 3, 0, 1, 2);
    layout->addWidget(new QLabel(S(str::CompareByteCount), this), 4, 0);
    layout->addWidget(count, 4, 1);
    layout->addWidget(note_, 5, 0, 1, 2);
}

void CSignatureDataViewCtrl::ShowSignature(const FileTypeSignature& signature) {
    image_ = ImageOfSignature(signature);
    dataView->SetMemory(image_.pattern.data(), kHalf);
    maskView->SetMemory(image_.mask.data(), kHalf);
    // Read-only signatures keep their views and count locked and show the note.
    dataView->SetReadOnly(!image_.editable);
    maskView->SetReadOnly(!image_.editable);
    count->setEnabled(image_.editable);
    count->setValue(image_.count);
    // The count and the bits flag as shown are what Edited compares against.
    shownCount_ = image_.count;
    bits_ = image_.bits;
    note_->setVisible(!image_.editable);
}

// A read-only image never counts as edited, so its conditions stay unchanged. Otherwise, any undo
// step in either view, a new count or a flipped bits flag counts as an edit.
bool CSignatureDataViewCtrl::Edited() const {
    return image_.editable &&
           (dataView->UndoCount() > 0 || maskView->UndoCount() > 0 || count->value() != shownCount_ ||
            bits_ != image_.bits);
}

// Builds the signature from image_, with the count and bits flag taken from the controls.
FileTypeSignature CSignatureDataViewCtrl::Signature() const {
    SignatureImage edited = image_;
    edited.count = uint16_t(count->value());
    edited.bits = bits_;
    return SignatureOfImage(edited);
}

}  // namespace vx
