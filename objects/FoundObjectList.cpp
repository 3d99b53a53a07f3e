/*
 * Holds every record an analysis found for one volume and answers lookups by id, by parent and by
 * start position without scanning. Records sit in fixed chunks and names in shared blocks, so
 * their addresses stay valid until Clear. all_ and links_ are parallel arrays indexed by slot, and
 * two CIndexHeads hash tables map an id or a parent id to the head slot of the chain of records
 * that share it. One reader-writer mutex guards everything: methods ending in Locked expect the
 * caller to hold it exclusively, and notices gathered under it are sent only after it is released.
 */
#include "objects/FoundObjectList.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "common/Notifier.h"
#include "common/Strings.h"

namespace vx {

namespace {

// Records per chunk; a new chunk is allocated whole when the previous one is full.
constexpr size_t kChunkRecords = 1024;
constexpr size_t kNameBlockBytes = 64 * 1024;
constexpr uint32_t kNoSlot = CIndexHeads::kNone;
constexpr uint16_t kLostFoldersFlags = object_flag::Folder | object_flag::ContainsDeleted | object_flag::NameAssigned;
// The lost files root differs from the lost folders root only in also being marked deleted.
constexpr uint16_t kLostFilesFlags = kLostFoldersFlags | object_flag::Deleted;
// Ids given to folders that had to leave an id to another: far below the
// volume and category ids, and never a cluster or record number.
constexpr int32_t kFirstSpareId = -0x10000000;

// mask is the table size minus one; tables start at 64 cells and double, so the mask keeps the low
// bits of the shifted product.
size_t HashKey(int32_t key, size_t mask) {
    // Fibonacci hashing spreads the runs of consecutive cluster numbers.
    return size_t((uint64_t(uint32_t(key)) * 0x9E3779B97F4A7C15ull) >> 29) & mask;
}

// A notification held until the lock is released, so that no observer runs while the list is
// locked.
struct PendingNotice {
    FoundObject* record;
    int code;
};

}  // namespace

// --- CIndexHeads ------------------------------------------------------------

size_t CIndexHeads::Find(int32_t key) const {
    // Linear probing: returns the cell that holds the key, or the first unused cell on its probe
    // path. The table must not be empty; Put grows it before calling, and Get checks first.
    const size_t mask = cells_.size() - 1;
    size_t i = HashKey(key, mask);
    while (cells_[i].slot != kUnused && cells_[i].key != key) i = (i + 1) & mask;
    return i;
}

uint32_t CIndexHeads::Get(int32_t key) const {
    if (cells_.empty()) return kNone;
    const Cell& cell = cells_[Find(key)];
    return cell.slot == kUnused ? kNone : cell.slot;
}

void CIndexHeads::Put(int32_t key, uint32_t slot) {
    // Keeps at most half the cells in use, so a probe always reaches an unused cell: a 64-cell
    // table grows when the 33rd key arrives, since 33 * 2 > 64.
    if ((used_ + 1) * 2 > cells_.size()) Grow();
    Cell& cell = cells_[Find(key)];
    // A new key counts toward the load; an existing key just has its slot replaced.
    if (cell.slot == kUnused) {
        cell.key = key;
        ++used_;
    }
    cell.slot = slot;
}

void CIndexHeads::Grow() {
    std::vector<Cell> old = std::move(cells_);
    // Rehashes the used cells into a table twice the size; used_ stays the same because only used
    // cells move.
    cells_.assign(old.empty() ? 64 : old.size() * 2, Cell{0, kUnused});
    for (const Cell& c : old)
        if (c.slot != kUnused) cells_[Find(c.key)] = c;
}

void CIndexHeads::Clear() {
    cells_.clear();
    cells_.shrink_to_fit();
    used_ = 0;
}

// --- CFoundObjectList -------------------------------------------------------

CFoundObjectList::CFoundObjectList() = default;

CFoundObjectList::~CFoundObjectList() { Clear(); }

FoundObject* CFoundObjectList::NewRecord(const FoundObject& from) {
    // Records live in fixed arrays that never move, so the pointers handed out stay valid until
    // Clear.
    if (chunks_.empty() || chunkUsed_ == kChunkRecords) {
        chunks_.push_back(std::make_unique<FoundObject[]>(kChunkRecords));
        chunkUsed_ = 0;
    }
    FoundObject* record = &chunks_.back()[chunkUsed_++];
    *record = from;
    // A record in a chunk belongs to the list, so the Embedded bit copied from the template is
    // dropped.
    record->flags &= uint16_t(~object_flag::Embedded);
    return record;
}

const char* CFoundObjectList::OwnNameLocked(std::string_view name) {
    const size_t need = name.size() + 1;
    char* place;
    // A name that needs more than 16 KiB with its terminator gets a block of its own, placed at
    // the front so the shared block stays last.
    if (need > kNameBlockBytes / 4) {
        nameBlocks_.insert(nameBlocks_.begin(), std::make_unique<char[]>(need));
        place = nameBlocks_.front().get();
    } else {
        // nameBlockSize_ stays 0 while only dedicated blocks exist, so the first short name still
        // opens a shared block.
        if (nameBlocks_.empty() || nameBlockSize_ - nameBlockUsed_ < need) {
            nameBlocks_.push_back(std::make_unique<char[]>(kNameBlockBytes));
            nameBlockSize_ = kNameBlockBytes;
            nameBlockUsed_ = 0;
        }
        place = nameBlocks_.back().get() + nameBlockUsed_;
        nameBlockUsed_ += need;
    }
    std::memcpy(place, name.data(), name.size());
    place[name.size()] = '\0';
    nameBytes_ += need;
    return place;
}

const char* CFoundObjectList::OwnName(std::string_view name) {
    std::unique_lock lock(mutex_);
    return OwnNameLocked(name);
}

// Pushes the slot onto the head of its parent's doubly linked chain, so children are listed newest
// first.
void CFoundObjectList::LinkParent(uint32_t slot) {
    const int32_t parent = all_[slot]->parent;
    const uint32_t head = parentHeads_.Get(parent);
    links_[slot].nextSameParent = head;
    links_[slot].prevSameParent = kNoSlot;
    if (head != kNoSlot) links_[head].prevSameParent = slot;
    parentHeads_.Put(parent, slot);
}

void CFoundObjectList::UnlinkParent(uint32_t slot) {
    Links& l = links_[slot];
    if (l.prevSameParent != kNoSlot) {
        links_[l.prevSameParent].nextSameParent = l.nextSameParent;
    } else if (parentHeads_.Get(all_[slot]->parent) == slot) {
        parentHeads_.Put(all_[slot]->parent, l.nextSameParent);
    }
    if (l.nextSameParent != kNoSlot) links_[l.nextSameParent].prevSameParent = l.prevSameParent;
    l.nextSameParent = l.prevSameParent = kNoSlot;
}

void CFoundObjectList::AddLocked(FoundObject* record) {
    const uint32_t slot = uint32_t(all_.size());
    all_.push_back(record);
    // The id chain is singly linked through nextSameId, newest first; the parent links are set by
    // LinkParent.
    links_.push_back(Links{idHeads_.Get(record->id), kNoSlot, kNoSlot});
    idHeads_.Put(record->id, slot);
    LinkParent(slot);
    IndexPositionLocked(record);
}

// The hint at lower_bound puts a new entry ahead of older entries with the same start.
void CFoundObjectList::IndexPositionLocked(FoundObject* record) {
    // Where files start: a folder (a group folder's start is no position at
    // all) or the volume's own node never stands for a file found at its start.
    if (positionIndexEnabled_ && !record->IsFolder() && !IsOwnNode(record))
        byPosition_.emplace_hint(byPosition_.lower_bound(record->start), record->start, record);
}

void CFoundObjectList::Add(FoundObject* record, bool /*toArray*/) {
    if (!record) return;
    std::unique_lock lock(mutex_);
    // A record without the Embedded bit becomes the list's to free; Embedded records stay with the
    // caller.
    if (!record->Is(object_flag::Embedded)) heapOwned_.emplace_back(record);
    AddLocked(record);
}

// The node of the volume this list belongs to: its start is the volume's
// place in the source around it, not a position of data inside.
bool CFoundObjectList::IsOwnNode(const FoundObject* record) const {
    return record->IsVolumeNode() && volume_ && record->volume == volume_;
}

void CFoundObjectList::ErasePositionLocked(const FoundObject* record) {
    // Several records may share a start, so the exact pointer is searched for.
    auto [b, e] = byPosition_.equal_range(record->start);
    for (auto it = b; it != e; ++it) {
        if (it->second == record) {
            byPosition_.erase(it);
            return;
        }
    }
}

// The first folder in the id chain, which is the folder with that id added most recently.
FoundObject* CFoundObjectList::FindFolderLocked(int32_t id) const {
    for (uint32_t s = idHeads_.Get(id); s != kNoSlot; s = links_[s].nextSameId)
        if (all_[s]->IsFolder()) return all_[s];
    return nullptr;
}

// The folder carries the given id and takes its name from nameId, which differs from the id when a
// spare id is used.
FoundObject* CFoundObjectList::MakeLostFolderLocked(int32_t id, int32_t nameId) {
    // Whoever drives the analysis, a lost folder hangs below a root that exists.
    MakeRootLocked(object_id::LostFolders, kLostFoldersFlags, str::LostFolders, lostFoldersRoot_);
    FoundObject folder;
    folder.flags = object_flag::Deleted | object_flag::Folder | object_flag::ContainsDeleted |
                   object_flag::NameAssigned;
    folder.id = id;
    folder.parent = object_id::LostFolders;
    folder.size = kSizeUnknown;
    FoundObject* record = NewRecord(folder);
    record->name = OwnNameLocked(Format(LoadString(str::LostFolderName), int(nameId)));
    AddLocked(record);
    return record;
}

// Counts down from kFirstSpareId, skipping ids already in use: if -0x10000000 is free it is
// returned, and the next call starts at -0x10000001.
int32_t CFoundObjectList::SpareIdLocked() {
    // Ids no file system hands out and no invented record uses.
    while (idHeads_.Get(nextSpareId_) != kNoSlot) --nextSpareId_;
    return nextSpareId_--;
}

// Returns kNoSlot when the record is not in the chain of its current id.
uint32_t CFoundObjectList::SlotOf(const FoundObject* record) const {
    for (uint32_t s = idHeads_.Get(record->id); s != kNoSlot; s = links_[s].nextSameId)
        if (all_[s] == record) return s;
    return kNoSlot;
}

// The id chain has no back links, so a slot that is not at the head needs its predecessor found by
// walking the chain. Parent chains are left untouched, so children still name the old id.
void CFoundObjectList::ChangeIdLocked(uint32_t slot, int32_t id) {
    FoundObject* record = all_[slot];
    const uint32_t head = idHeads_.Get(record->id);
    if (head == slot) {
        idHeads_.Put(record->id, links_[slot].nextSameId);
    } else {
        for (uint32_t s = head; s != kNoSlot; s = links_[s].nextSameId)
            if (links_[s].nextSameId == slot) {
                links_[s].nextSameId = links_[slot].nextSameId;
                break;
            }
    }
    record->id = id;
    links_[slot].nextSameId = idHeads_.Get(id);
    idHeads_.Put(id, slot);
}

// Unlinks first, because UnlinkParent finds the chain head through the old parent id.
void CFoundObjectList::ChangeParentLocked(uint32_t slot, int32_t parent) {
    UnlinkParent(slot);
    all_[slot]->parent = parent;
    LinkParent(slot);
}

// Is() tests for either bit, so a child that is deleted or holds deleted records counts.
bool CFoundObjectList::HoldsDeletedLocked(int32_t id) const {
    for (uint32_t s = parentHeads_.Get(id); s != kNoSlot; s = links_[s].nextSameParent)
        if (all_[s]->Is(object_flag::Deleted | object_flag::ContainsDeleted)) return true;
    return false;
}

// The lookup callback is loaded atomically; with none installed, every record stays untyped.
bool CFoundObjectList::LookupType(const FoundObject& record, ObjectTypeInfo& info) const {
    const ObjectTypeLookup lookup = typeLookup_.load();
    return lookup && lookup(record, info);
}

FoundObject* CFoundObjectList::AddFromFileSystem(const FoundObject& from, bool notify) {
    FoundObject incoming = from;
    incoming.flags &= uint16_t(~object_flag::Embedded);
    ObjectTypeInfo info;
    // Typing happens before the lock is taken.
    if (LookupType(incoming, info)) incoming.type = info.id;

    std::vector<PendingNotice> notices;
    FoundObject* result = nullptr;
    {
        std::unique_lock lock(mutex_);
        // The name is copied into the list's storage, so the caller's string need not outlive the
        // call.
        const char* name = incoming.name ? OwnNameLocked(incoming.name) : nullptr;
        incoming.name = name;

        // A lost folder made earlier for this id is the record to fill, when
        // what arrives is a folder: a file can share the first cluster of a
        // missing folder, and must not take its children.
        uint32_t placeholder = kNoSlot;
        // Only a folder may fill a placeholder; its id chain is searched for a record parked under
        // Lost folders.
        for (uint32_t s = incoming.IsFolder() ? idHeads_.Get(incoming.id) : kNoSlot; s != kNoSlot;
             s = links_[s].nextSameId) {
            if (all_[s]->parent == object_id::LostFolders) {
                placeholder = s;
                break;
            }
        }
        if (placeholder != kNoSlot) {
            // Taken off the Lost folders chain now; it is linked again under its real parent once
            // it has been overwritten.
            UnlinkParent(placeholder);
            notices.push_back({all_[placeholder], kPlaceholderReplaced});
        }

        // Two folders with one id would share their entries. On FAT that is a
        // deleted folder whose first cluster now starts a live folder, or a
        // directory entry pointing back up the tree: the entries read there
        // stay with the live folder, else with the folder met first; the
        // other folder keeps its name and place under an id of its own.
        bool tookId = false;
        // Example: a deleted folder holds id 40 and a live folder with id 40 arrives. The deleted
        // folder moves to a spare id, and its children, which name 40, now belong to the live
        // folder. In any other clash, the newcomer gets the spare id.
        if (incoming.IsFolder() && placeholder == kNoSlot) {
            if (FoundObject* holder = FindFolderLocked(incoming.id)) {
                const uint32_t slot = SlotOf(holder);
                if (holder->IsDeleted() && !incoming.IsDeleted() && !holder->Is(object_flag::Embedded) &&
                    slot != kNoSlot) {
                    ChangeIdLocked(slot, SpareIdLocked());
                    tookId = true;
                } else {
                    incoming.id = SpareIdLocked();
                }
            }
        }

        // root is loaded once, so both checks see the same value.
        const int32_t root = rootId.load();
        // A named stream hangs below its file, which came first.
        if (!incoming.Is(object_flag::Stream) && !FindFolderLocked(incoming.parent) && incoming.parent != 0 &&
            incoming.id != 0 &&
            incoming.id != root && incoming.parent != root && incoming.parent != incoming.id) {
            // The lost folder takes the missing parent's id, so this record and any later siblings
            // hang below it, and the parent fills it when it arrives.
            notices.push_back({MakeLostFolderLocked(incoming.parent, incoming.parent), kLostFolderCreated});
        }

        if (placeholder != kNoSlot) {
            result = all_[placeholder];
            // The children already filed under the lost folder stay with it.
            const uint16_t kept = result->flags & object_flag::ContainsDeleted;
            // Erased before the overwrite, because the index is keyed by the old start.
            if (positionIndexEnabled_) ErasePositionLocked(result);
            *result = incoming;
            // A ContainsDeleted flag earned by children already filed here survives the overwrite.
            result->flags |= kept;
            LinkParent(placeholder);
            IndexPositionLocked(result);
        } else {
            result = NewRecord(incoming);
            AddLocked(result);
        }
        // After taking the id from a deleted folder, the folder's former children may be deleted,
        // so they are checked too.
        if (result->IsDeleted() || (tookId && HoldsDeletedLocked(result->id))) MarkContainsDeletedLocked(result);
        notices.push_back({result, kObjectAdded});
    }
    // Sent after the lock is released, in the order gathered: placeholder, lost folder, then the
    // record.
    if (notify)
        for (const PendingNotice& n : notices) Notify(n.record, n.code);
    return result;
}

// Any std::exception, from allocation or from formatting, yields nullptr and sends no notice.
FoundObject* CFoundObjectList::AddLost(const FoundObject& from, bool notify) {
    try {
        FoundObject incoming = from;
        incoming.flags &= uint16_t(~object_flag::Embedded);
        ObjectTypeInfo info;
        const bool typed = LookupType(incoming, info);
        if (typed) {
            incoming.type = info.id;
            // A typed file hangs below the group folder of its type.
            incoming.parent = info.group;
        }
        std::string name;
        // Example: prefix IMG, extension jpg and start 4096 give IMG_4096.jpg; an untyped file
        // uses the lost-file name format with its start.
        if (!(incoming.Is(object_flag::NameAssigned) && incoming.name)) {
            if (typed)
                name = Format("%s_%lld.%s", info.prefix.c_str(), (long long)incoming.start, info.extension.c_str());
            else
                name = Format(LoadString(str::LostFileName), (long long)incoming.start);
            incoming.flags |= object_flag::NameAssigned;
        } else {
            name = incoming.name;
        }

        FoundObject* result = nullptr;
        int code = kLostFileAdded;
        {
            std::unique_lock lock(mutex_);
            // With the position index on, a second find at the same start marks the existing
            // record SeenAgain and returns it instead of adding another.
            if (positionIndexEnabled_) {
                auto it = byPosition_.lower_bound(incoming.start);
                if (it != byPosition_.end() && it->first == incoming.start) {
                    it->second->flags |= object_flag::SeenAgain;
                    result = it->second;
                    code = kSeenAgain;
                }
            }
            if (!result) {
                // A format the database does not know still gets a place in the tree.
                if (!typed) {
                    MakeRootLocked(object_id::LostFiles, kLostFilesFlags, str::LostFiles, lostFilesRoot_);
                    incoming.parent = object_id::LostFiles;
                }
                incoming.name = OwnNameLocked(name);
                result = NewRecord(incoming);
                AddLocked(result);
                // Records link to their parent by id, so the group folder may be created after its
                // first member.
                if (typed) {
                    bool haveGroup = false;
                    for (uint32_t s = idHeads_.Get(info.group); s != kNoSlot && !haveGroup; s = links_[s].nextSameId)
                        haveGroup = all_[s]->IsFolder();
                    if (!haveGroup) {
                        MakeRootLocked(object_id::LostFiles, kLostFilesFlags, str::LostFiles, lostFilesRoot_);
                        FoundObject group;
                        group.flags = object_flag::Folder | object_flag::ContainsDeleted | object_flag::NameAssigned;
                        group.id = info.group;
                        group.parent = object_id::LostFiles;
                        group.size = kSizeUnknown;
                        group.name = OwnNameLocked(info.groupTitle);
                        AddLocked(NewRecord(group));
                    }
                }
            }
        }
        if (notify) Notify(result, code);
        return result;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Notifies without holding the lock and returns the spare id the new folder got.
int32_t CFoundObjectList::MakeLostFolderFor(int32_t formerId) {
    FoundObject* lost;
    int32_t id;
    {
        std::unique_lock lock(mutex_);
        lost = MakeLostFolderLocked(SpareIdLocked(), formerId);
        id = lost->id;
    }
    Notify(lost, kLostFolderCreated);
    return id;
}

// Every record must be reachable from the root folder or one of the two lost
// roots, or no view and no recovery ever gets to it. What a walk from there
// misses hangs below a parent id no folder holds (it gets a lost folder), or
// below a loop of folders (parent ids pointing back, as on a damaged volume or
// one whose records were reused): the loop is cut at a deleted folder of it
// when there is one, which goes under a lost folder of its own.
size_t CFoundObjectList::AttachUnreachable() {
    std::vector<PendingNotice> notices;
    size_t moved = 0;
    {
        std::unique_lock lock(mutex_);
        // Marks, by slot, the records a walk from a top record reaches.
        std::vector<uint8_t> reached(all_.size(), 0);
        std::unordered_set<int32_t> expanded;
        std::vector<int32_t> queue;
        // An id is expanded at most once, so parent ids that form a loop cannot keep the walk
        // going.
        auto expand = [&](int32_t id) {
            if (expanded.insert(id).second) queue.push_back(id);
        };
        auto walk = [&] {
            while (!queue.empty()) {
                const int32_t id = queue.back();
                queue.pop_back();
                // Depth-first over the parent chains; a folder's id is queued so that its children
                // follow.
                for (uint32_t s = parentHeads_.Get(id); s != kNoSlot; s = links_[s].nextSameParent) {
                    // all_ grows when lost folders are made between walks, so reached is widened
                    // on demand.
                    if (s >= reached.size()) reached.resize(all_.size(), 0);
                    if (reached[s]) continue;
                    reached[s] = 1;
                    if (all_[s]->IsFolder()) expand(all_[s]->id);
                }
            }
        };
        // The tops are the Embedded records, such as volume nodes, and the two lost roots.
        for (uint32_t s = 0; s < all_.size(); ++s) {
            const FoundObject* r = all_[s];
            const bool top = r->Is(object_flag::Embedded) || r == lostFoldersRoot_ || r == lostFilesRoot_;
            if (!top) continue;
            reached[s] = 1;
            if (r->IsFolder()) expand(r->id);
        }
        // The root and lost-root ids are expanded even when no record with them exists yet.
        expand(rootId.load());
        expand(object_id::LostFolders);
        expand(object_id::LostFiles);
        walk();

        std::vector<uint32_t> path;
        std::unordered_map<uint32_t, size_t> onPath;
        for (uint32_t s = 0; s < reached.size() && s < all_.size(); ++s) {
            // A named stream goes wherever its file goes.
            if (reached[s] || all_[s]->Is(object_flag::Stream)) continue;
            // Climb until a parent id without a folder, or a folder met twice.
            path.assign(1, s);
            onPath.clear();
            onPath.emplace(s, 0);
            uint32_t cut = kNoSlot;
            int32_t missing = 0;
            bool noFolder = false;
            // At most all_.size() + 1 steps; a climb that runs out leaves cut at kNoSlot, and the
            // record is skipped.
            for (size_t steps = 0; steps <= all_.size(); ++steps) {
                const int32_t parent = all_[path.back()]->parent;
                const FoundObject* folder = FindFolderLocked(parent);
                const uint32_t f = folder ? SlotOf(folder) : kNoSlot;
                // The parent id names no folder, so a lost folder will take that id.
                if (f == kNoSlot) {
                    noFolder = true;
                    missing = parent;
                    break;
                }
                if (f < reached.size() && reached[f]) break;  // reached meanwhile
                // Example: folder A (id 10, parent 11) holds an unreached file, and deleted folder
                // B has id 11 and parent 10. The climb goes file, A, B, then meets A again; B is
                // the first deleted folder of the loop, so B is where the loop is cut.
                if (const auto known = onPath.find(f); known != onPath.end()) {
                    // The loop is path[known..]; cut it at a deleted folder of it.
                    cut = f;
                    for (auto it = path.begin() + ptrdiff_t(known->second); it != path.end(); ++it)
                        if (all_[*it]->IsFolder() && all_[*it]->IsDeleted()) {
                            cut = *it;
                            break;
                        }
                    break;
                }
                onPath.emplace(f, path.size());
                path.push_back(f);
            }
            if (!noFolder && cut == kNoSlot) continue;
            const int32_t former = noFolder ? missing : all_[cut]->parent;
            const size_t before = all_.size();
            // A missing parent gets a lost folder with that same id, which attaches the climbed
            // chain without changing it. A loop gets a spare id, and the cut folder, named after
            // its former parent, is moved below the new folder.
            FoundObject* lost = MakeLostFolderLocked(noFolder ? missing : SpareIdLocked(), former);
            if (!noFolder) ChangeParentLocked(cut, lost->id);
            // The new lost folder, and "Lost folders" when it was made now.
            reached.resize(all_.size(), 0);
            // The new records, including a Lost folders root made here, count as reached.
            for (size_t t = before; t < all_.size(); ++t) reached[t] = 1;
            expand(lost->id);
            notices.push_back({lost, kLostFolderCreated});
            ++moved;
            walk();
        }
    }
    // Notices go out only after the whole pass, outside the lock.
    for (const PendingNotice& n : notices) Notify(n.record, n.code);
    return moved;
}

void CFoundObjectList::MarkContainsDeletedLocked(FoundObject* record) {
    // Bounded by the number of records, so a loop in the parent ids ends.
    size_t steps = all_.size() + 1;
    // The record itself is marked only when it is a folder; the ancestors found by
    // FindFolderLocked are always folders.
    if (record && record->IsFolder()) {
        record->flags |= object_flag::ContainsDeleted;
    }
    int32_t parent = record ? record->parent : 0;
    int32_t self = record ? record->id : 0;
    // Stops at a missing parent, at a folder that already carries the flag, at a folder whose
    // parent is itself, or when the step bound runs out.
    while (steps-- > 0 && parent != self) {
        FoundObject* up = FindFolderLocked(parent);
        if (!up || up->Is(object_flag::ContainsDeleted)) return;
        up->flags |= object_flag::ContainsDeleted;
        self = up->id;
        parent = up->parent;
    }
}

void CFoundObjectList::MarkContainsDeleted(FoundObject* record) {
    std::unique_lock lock(mutex_);
    MarkContainsDeletedLocked(record);
}

// Cursor protocol: start with a negative cursor; each call returns the next record with the id,
// newest first, and stores its slot. When the stored slot no longer holds that id, or the chain
// ends, the cursor is set to the slot count and nullptr is returned.
FoundObject* CFoundObjectList::FindById(int32_t id, int64_t& cursor) const {
    std::shared_lock lock(mutex_);
    uint32_t s;
    if (cursor < 0) {
        s = idHeads_.Get(id);
    } else if (uint64_t(cursor) < links_.size() && all_[size_t(cursor)]->id == id) {
        s = links_[size_t(cursor)].nextSameId;
    } else {
        s = kNoSlot;
    }
    if (s == kNoSlot) {
        cursor = int64_t(links_.size());
        return nullptr;
    }
    cursor = int64_t(s);
    return all_[s];
}

// The record with that id that was added last.
FoundObject* CFoundObjectList::FindFirstById(int32_t id) const {
    std::shared_lock lock(mutex_);
    const uint32_t s = idHeads_.Get(id);
    return s == kNoSlot ? nullptr : all_[s];
}

// A stream's folder is its file's folder: the parent of the first record, neither folder nor
// stream, whose id the stream names as its parent.
int32_t CFoundObjectList::FolderIdOf(const FoundObject& record) const {
    if (!record.Is(object_flag::Stream)) return record.parent;
    std::shared_lock lock(mutex_);
    for (uint32_t s = idHeads_.Get(record.parent); s != kNoSlot; s = links_[s].nextSameId)
        if (!all_[s]->IsFolder() && !all_[s]->Is(object_flag::Stream)) return all_[s]->parent;
    return record.parent;
}

FoundObject* CFoundObjectList::FindFolder(int32_t id) const {
    std::shared_lock lock(mutex_);
    return FindFolderLocked(id);
}

// Appends to out without clearing it, newest child first.
void CFoundObjectList::ChildrenOf(int32_t parent, std::vector<FoundObject*>& out) const {
    std::shared_lock lock(mutex_);
    for (uint32_t s = parentHeads_.Get(parent); s != kNoSlot; s = links_[s].nextSameParent) out.push_back(all_[s]);
}

// Copies under the shared lock, so the values are consistent with respect to writers that take the
// lock.
std::vector<FoundObject> CFoundObjectList::CopyChildren(int32_t parent) const {
    std::shared_lock lock(mutex_);
    std::vector<FoundObject> out;
    for (uint32_t s = parentHeads_.Get(parent); s != kNoSlot; s = links_[s].nextSameParent) out.push_back(*all_[s]);
    return out;
}

// Folders keep their size.
void CFoundObjectList::SetFileSize(FoundObject* record, uint64_t size) {
    if (!record) return;
    std::unique_lock lock(mutex_);
    if (!record->IsFolder()) record->size = size;
}

bool CFoundObjectList::CopyRecord(const FoundObject* record, FoundObject& out) const {
    if (!record) return false;
    std::shared_lock lock(mutex_);
    out = *record;
    return true;
}

// visit runs under the shared lock, so it must not call any method of this list that takes the
// lock exclusively.
void CFoundObjectList::Visit(const std::function<void(const FoundObject&)>& visit) const {
    std::shared_lock lock(mutex_);
    for (const FoundObject* r : all_) visit(*r);
}

// A request to switch the index off is ignored; only Clear turns it off.
void CFoundObjectList::EnablePositionIndex(bool enable) {
    std::unique_lock lock(mutex_);
    if (!enable || positionIndexEnabled_) return;
    positionIndexEnabled_ = true;
    // In order of addition, so that among equal starts the most recent is first.
    for (FoundObject* r : all_) IndexPositionLocked(r);
}

bool CFoundObjectList::PositionIndexEnabled() const {
    std::shared_lock lock(mutex_);
    return positionIndexEnabled_;
}

// Among records with the same start, the newest is returned.
FoundObject* CFoundObjectList::FindByPosition(uint64_t start) const {
    std::shared_lock lock(mutex_);
    auto it = byPosition_.lower_bound(start);
    return it != byPosition_.end() && it->first == start ? it->second : nullptr;
}

// Returns null unless something starts exactly at start; the entry after the first such record may
// share that start.
FoundObject* CFoundObjectList::NextAfterPosition(uint64_t start) const {
    std::shared_lock lock(mutex_);
    auto it = byPosition_.lower_bound(start);
    if (it == byPosition_.end() || it->first != start) return nullptr;
    ++it;
    return it == byPosition_.end() ? nullptr : it->second;
}

// Searches onward from the first entry with the record's start, which is not necessarily the
// record itself.
FoundObject* CFoundObjectList::NextOfSameType(const FoundObject* record) const {
    if (!record) return nullptr;
    std::shared_lock lock(mutex_);
    auto it = byPosition_.lower_bound(record->start);
    if (it == byPosition_.end() || it->first != record->start) return nullptr;
    const int32_t type = record->type;
    for (++it; it != byPosition_.end(); ++it)
        if (it->second->type == type) return it->second;
    return nullptr;
}

// Made once per field; the root hangs below the volume node when one is set, otherwise below id 0.
FoundObject* CFoundObjectList::MakeRootLocked(int32_t id, uint16_t flags, int nameId, FoundObject*& field) {
    if (field) return field;
    FoundObject root;
    root.flags = flags;
    root.id = id;
    root.parent = volumeNode_ ? volumeNode_->id : 0;
    root.size = kSizeUnknown;
    root.name = OwnNameLocked(LoadString(nameId));
    field = NewRecord(root);
    AddLocked(field);
    return field;
}

FoundObject* CFoundObjectList::LostFoldersRoot() {
    FoundObject* root;
    {
        std::unique_lock lock(mutex_);
        root = MakeRootLocked(object_id::LostFolders, kLostFoldersFlags, str::LostFolders, lostFoldersRoot_);
    }
    return root;
}

FoundObject* CFoundObjectList::LostFilesRoot() {
    std::unique_lock lock(mutex_);
    return MakeRootLocked(object_id::LostFiles, kLostFilesFlags, str::LostFiles, lostFilesRoot_);
}

// Unlike the two methods above, these never create a root.
FoundObject* CFoundObjectList::LostFoldersRootIfAny() const {
    std::shared_lock lock(mutex_);
    return lostFoldersRoot_;
}

FoundObject* CFoundObjectList::LostFilesRootIfAny() const {
    std::shared_lock lock(mutex_);
    return lostFilesRoot_;
}

// Copies the pointers, which stay valid until Clear.
std::vector<FoundObject*> CFoundObjectList::Snapshot() const {
    std::shared_lock lock(mutex_);
    return all_;
}

size_t CFoundObjectList::Count() const {
    std::shared_lock lock(mutex_);
    return all_.size();
}

// An estimate: chunks count in full even when partly used, and every name block counts as 64 KiB.
size_t CFoundObjectList::MemoryBytes() const {
    std::shared_lock lock(mutex_);
    size_t bytes = all_.capacity() * sizeof(FoundObject*) + links_.capacity() * sizeof(Links);
    bytes += chunks_.size() * kChunkRecords * sizeof(FoundObject);
    bytes += heapOwned_.size() * sizeof(FoundObject);
    bytes += idHeads_.MemoryBytes() + parentHeads_.MemoryBytes();
    bytes += byPosition_.size() * 48;  // a tree node of the position index
    for (size_t i = 0; i < nameBlocks_.size(); ++i) bytes += kNameBlockBytes;
    return bytes;
}

size_t CFoundObjectList::NameBytes() const {
    std::shared_lock lock(mutex_);
    return nameBytes_;
}

// Forwards to the process notifier with this list's volume.
void CFoundObjectList::Notify(FoundObject* record, int code) {
    Notifier().OnCollectionChanged(volume_, record, code);
}

// Frees every record and name, so every pointer handed out dangles after this call; spare ids
// start over.
void CFoundObjectList::Clear() {
    std::unique_lock lock(mutex_);
    all_.clear();
    all_.shrink_to_fit();
    links_.clear();
    links_.shrink_to_fit();
    idHeads_.Clear();
    parentHeads_.Clear();
    byPosition_.clear();
    positionIndexEnabled_ = false;
    chunks_.clear();
    chunkUsed_ = 0;
    heapOwned_.clear();
    nameBlocks_.clear();
    nameBlockUsed_ = nameBlockSize_ = 0;
    nameBytes_ = 0;
    lostFoldersRoot_ = lostFilesRoot_ = nullptr;
    nextSpareId_ = kFirstSpareId;
}

}  // namespace vx
