// The mutex itself is a robust, recursive, process-shared pthread mutex in a
// POSIX shared-memory object. Open file description locks on that object
// track who uses it: every live handle holds a read lock on byte 1, and
// creators serialise on byte 0. An object whose byte 1 nobody else holds is
// unused, whatever a crashed process left in it, and is initialised afresh.
#include "platform/cnamedmutex.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include "platform/namedmutex/src/shmname.h"

namespace {

constexpr std::uint32_t kMagic = 0x48574d31;  // "HWM1": layout version of SharedBlock

struct SharedBlock {
    std::uint32_t magic;
    std::uint32_t reserved;
    pthread_mutex_t mutex;
};

constexpr off_t kInitByte = 0;
constexpr off_t kPresenceByte = 1;

bool SetLock(int fd, short type, off_t byte, bool wait)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

bool SameObject(int fd, const std::string& name)
{
    struct stat mine {};
    struct stat current {};
    if (fstat(fd, &mine) != 0) {
        return false;
    }
    const int other = shm_open(name.c_str(), O_RDWR, 0);
    if (other < 0) {
        return false;
    }
    const bool same = fstat(other, &current) == 0 && current.st_ino == mine.st_ino &&
                      current.st_dev == mine.st_dev;
    close(other);
    return same;
}

bool InitBlock(SharedBlock* block)
{
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
        return false;
    }
    const bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
                    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
                    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                    pthread_mutex_init(&block->mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    if (ok) {
        block->magic = kMagic;
    }
    return ok;
}

}  // namespace

struct CNamedMutex::Mapping {
    std::string objectName;
    int fd = -1;
    SharedBlock* block = nullptr;
    pid_t owner = 0;  // the process that opened it (a forked child must not unlink)
    int handles = 0;  // open CNamedMutex objects of this process; under g_table
};

namespace {

std::mutex g_tableMutex;

// Never destroyed: static objects of other parts (a lock library's tables)
// close their mutexes while the process exits, possibly after this table's
// destructor would have run.
std::map<std::string, std::shared_ptr<CNamedMutex::Mapping>>& Table()
{
    static auto* table = new std::map<std::string, std::shared_ptr<CNamedMutex::Mapping>>;
    return *table;
}

// The futex word of a robust mutex carries its owner's thread id (kernel
// ABI), which tells whether one of our threads still owns it.
bool OwnedByLiveThreadOfThisProcess(SharedBlock* block)
{
    constexpr unsigned kTidMask = 0x3fffffff;
    const unsigned word = __atomic_load_n(
        reinterpret_cast<const unsigned*>(&block->mutex.__data.__lock), __ATOMIC_ACQUIRE);
    const pid_t tid = static_cast<pid_t>(word & kTidMask);
    return tid != 0 && syscall(SYS_tgkill, getpid(), tid, 0) == 0;
}

// Opens (or creates) the object and registers this process as a user.
// Called with g_tableMutex held.
std::shared_ptr<CNamedMutex::Mapping> OpenObject(const std::string& objectName, bool machineWide,
                                                 bool initialOwner, bool* existed)
{
    const mode_t mode = machineWide ? 0666 : 0600;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const int fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT, mode);
        if (fd < 0) {
            return nullptr;
        }
        if (!SetLock(fd, F_WRLCK, kInitByte, true)) {
            close(fd);
            return nullptr;
        }
        // The last user may have removed the name between our open and our
        // lock; then this object is orphaned and we start again.
        if (!SameObject(fd, objectName)) {
            close(fd);
            continue;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            (!machineWide && st.st_uid != geteuid())) {
            // A per-user object that another user planted is never trusted.
            close(fd);
            return nullptr;
        }
        const bool othersPresent = !SetLock(fd, F_WRLCK, kPresenceByte, false);
        SharedBlock* block = nullptr;
        bool ok = false;
        if (!othersPresent) {
            if (machineWide && st.st_uid == geteuid()) {
                fchmod(fd, mode);  // the umask must not lock other users out
            }
            // Start from zeroes: whatever a dead user left is discarded.
            if (ftruncate(fd, 0) == 0 && ftruncate(fd, sizeof(SharedBlock)) == 0) {
                void* p =
                    mmap(nullptr, sizeof(SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                if (p != MAP_FAILED) {
                    block = static_cast<SharedBlock*>(p);
                    ok = InitBlock(block);
                    if (ok && initialOwner) {
                        ok = pthread_mutex_trylock(&block->mutex) == 0;
                    }
                }
            }
        } else if (st.st_size >= static_cast<off_t>(sizeof(SharedBlock))) {
            void* p = mmap(nullptr, sizeof(SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) {
                block = static_cast<SharedBlock*>(p);
                ok = block->magic == kMagic;
            }
        }
        ok = ok && SetLock(fd, F_RDLCK, kPresenceByte, false);
        SetLock(fd, F_UNLCK, kInitByte, false);
        if (!ok) {
            if (block) {
                munmap(block, sizeof(SharedBlock));
            }
            close(fd);
            return nullptr;
        }
        auto m = std::make_shared<CNamedMutex::Mapping>();
        m->objectName = objectName;
        m->fd = fd;
        m->block = block;
        m->owner = getpid();
        *existed = othersPresent;
        return m;
    }
    return nullptr;
}

// Unmaps and closes; the last user of the machine also removes the name so
// that nothing is left in the shared-memory folder. Called with
// g_tableMutex held.
void CloseObject(CNamedMutex::Mapping& m)
{
    munmap(m.block, sizeof(SharedBlock));
    m.block = nullptr;
    if (m.owner == getpid() && SetLock(m.fd, F_WRLCK, kInitByte, true)) {
        if (SetLock(m.fd, F_WRLCK, kPresenceByte, false) && SameObject(m.fd, m.objectName)) {
            shm_unlink(m.objectName.c_str());
        }
    }
    close(m.fd);
    m.fd = -1;
}

}  // namespace

CNamedMutex::CNamedMutex() = default;

CNamedMutex::~CNamedMutex()
{
    Close();
}

std::string CNamedMutex::ObjectName(const std::string& name)
{
    return hwnamedmutex::ShmObjectName(name, nullptr);
}

bool CNamedMutex::Create(const std::string& name, bool* alreadyExisted, bool initialOwner)
{
    Close();
    if (alreadyExisted) {
        *alreadyExisted = false;
    }
    if (name.empty()) {
        return false;
    }
    bool machineWide = false;
    const std::string objectName = hwnamedmutex::ShmObjectName(name, &machineWide);

    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto& table = Table();
    auto it = table.find(objectName);
    if (it != table.end()) {
        // Another handle of this process has it open: it exists, and
        // initial ownership is not granted for an existing mutex.
        ++it->second->handles;
        m_mapping = it->second;
        if (alreadyExisted) {
            *alreadyExisted = true;
        }
        return true;
    }
    bool existed = false;
    auto m = OpenObject(objectName, machineWide, initialOwner, &existed);
    if (!m) {
        return false;
    }
    m->handles = 1;
    table.emplace(objectName, m);
    m_mapping = m;
    if (alreadyExisted) {
        *alreadyExisted = existed;
    }
    return true;
}

CNamedMutex::LockResult CNamedMutex::Lock(std::int64_t timeoutMs)
{
    if (!m_mapping) {
        return LockResult::Error;
    }
    pthread_mutex_t* mx = &m_mapping->block->mutex;
    int rc = 0;
    if (timeoutMs == kTryOnce) {
        rc = pthread_mutex_trylock(mx);
    } else if (timeoutMs < 0) {
        rc = pthread_mutex_lock(mx);
    } else {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        rc = pthread_mutex_clocklock(mx, CLOCK_MONOTONIC, &deadline);
    }
    switch (rc) {
        case 0:
            return LockResult::Granted;
        case EOWNERDEAD:
            // The owner died: its state may be half-done, but the lock is ours
            // and must stay usable for everyone after us.
            pthread_mutex_consistent(mx);
            return LockResult::Abandoned;
        case EBUSY:
        case ETIMEDOUT:
            return LockResult::TimedOut;
        default:
            return LockResult::Error;
    }
}

bool CNamedMutex::Unlock()
{
    if (!m_mapping) {
        return false;
    }
    if (pthread_mutex_unlock(&m_mapping->block->mutex) != 0) {
        return false;
    }
    return true;
}

void CNamedMutex::Close()
{
    if (!m_mapping) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto m = std::move(m_mapping);
    m_mapping.reset();
    if (--m->handles > 0) {
        return;
    }
    // A live thread of ours still owns it: the memory must stay mapped (the
    // thread's robust list points into it), so the mapping stays in the
    // table for the rest of the process.
    if (OwnedByLiveThreadOfThisProcess(m->block)) {
        return;
    }
    Table().erase(m->objectName);
    CloseObject(*m);
}
