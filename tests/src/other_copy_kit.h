// Another copy of the game on the same per-user folder, as a child process: it
// takes the folder's lock as a starting copy does, saves its files whole
// (temporary, then rename), says it is ready and holds the folder until told
// to end or until this process ends. The child makes only system calls, on
// buffers made before the fork: this process has threads (SDL, the GL driver).
#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/file_whole.h"

namespace kit {

class OtherCopy {
public:
    struct SAVE {
        std::string path, bytes;
    };
    OtherCopy() = default;
    OtherCopy(const OtherCopy &) = delete;
    OtherCopy &operator=(const OtherCopy &) = delete;
    ~OtherCopy() { end(); }

    // True once the child holds the folder and has saved every file.
    bool start(const std::string &folder, const std::vector<SAVE> &saves) {
        std::string lock = folder;
        if (lock.empty() || lock.back() != '/') lock += '/';
        lock += FILE_WHOLE_LOCK_NAME;
        std::vector<std::pair<std::string, SAVE>> work;  // (temporary, save)
        for (const SAVE &s : saves) work.push_back({s.path + ".other-copy", s});
        int ready[2], go[2];
        if (pipe(ready) != 0) return false;
        if (pipe(go) != 0) {
            close(ready[0]);
            close(ready[1]);
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(go[1]);
            char said = 'n';
            const int fd = open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
            bool ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
            for (const auto &w : work) {
                if (!ok) break;
                const int out = open(w.first.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                ok = out >= 0 && write(out, w.second.bytes.data(), w.second.bytes.size()) ==
                                     static_cast<ssize_t>(w.second.bytes.size());
                ok = out >= 0 && fsync(out) == 0 && close(out) == 0 && ok;
                ok = ok && rename(w.first.c_str(), w.second.path.c_str()) == 0;
            }
            if (ok) said = 'y';
            if (write(ready[1], &said, 1) != 1) _exit(1);
            char c;
            while (read(go[0], &c, 1) < 0 && errno == EINTR) {
            }  // until told to end, or until the parent is gone
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        go_ = go[1];
        char said = 0;
        ssize_t n;
        while ((n = read(ready[0], &said, 1)) < 0 && errno == EINTR) {
        }
        close(ready[0]);
        return pid_ > 0 && n == 1 && said == 'y';
    }

    // Tells the child to end and waits until it has.
    void end() {
        if (go_ >= 0) close(go_);
        go_ = -1;
        if (pid_ > 0) {
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
};

}  // namespace kit
