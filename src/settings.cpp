#include "src/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/file.h"
#include "framework/core/file_fault.h"
#include "framework/core/file_whole.h"
#include "src/controls.h"
#include "src/error_state.h"

int32_t settings[SETTINGS_WORDS];

namespace {

std::string folder;          // the per-user folder, with its trailing '/'
std::string path_buffer;     // what settings_file_path returns
// The file the last read met but could not read, and why ("" when it read or was
// missing): the quit's save does not replace it, so the player's settings stay.
std::string unread_path, unread_why;

int unread(const char *path, int err) {
    unread_path = path;
    unread_why = file_fault_error_text(err ? err : EIO);
    error_note_file("Settings file '%s' could not be read (%s): the defaults are used and it is kept, not saved over",
                    path, unread_why.c_str());
    return SETTINGS_FILE_UNREAD;
}

bool float_ok(int word) {
    float v = settings_float(word);
    return v >= -1.0f && v <= 1.0f;  // NaN fails both
}

bool zone_ok(int word) { return settings[word] >= 0 && settings[word] <= 99; }

// The file reads back as exactly these bytes; a failed read counts as not.
bool file_holds(const char *path, const void *data, size_t size) {
    struct stat st;
    if (::stat(path, &st) != 0) return false;  // none yet: the first save makes it, and the open would say a failure
    FILE *f = file_open_read(path);
    if (!f) return false;
    char buffer[sizeof(int32_t) * SETTINGS_WORDS + 1];  // one more: a longer file differs
    const int64_t got = size < sizeof buffer ? file_read(f, buffer, sizeof buffer) : -1;
    const bool same = file_error(f) == 0 && got == static_cast<int64_t>(size) && std::memcmp(buffer, data, size) == 0;
    file_close(f);
    return same;
}

}  // namespace

float settings_float(int word) {
    if (word < 0 || word >= SETTINGS_WORDS) return 0.0f;
    float v;
    std::memcpy(&v, &settings[word], sizeof v);
    return v;
}

void settings_set_float(int word, float value) {
    if (word < 0 || word >= SETTINGS_WORDS) return;
    std::memcpy(&settings[word], &value, sizeof value);
}

void main_default_touch_settings() {
    for (int w = SET_TOUCH_SWAP_SIDE; w <= SET_TOUCH_DRAG_ZONE; ++w) settings[w] = 0;
    settings[SET_TOUCH_ALPHA] = 50;
    settings[SET_TOUCH_DEAD_ZONE] = 25;
    settings[SET_TOUCH_DRAG_ZONE] = 50;
    settings_set_float(SET_TOUCH_USE_X, 0.2f);
    settings_set_float(SET_TOUCH_USE_Y, 1.0f);
    settings_set_float(SET_TOUCH_SWAP_X, 0.75f);
    settings_set_float(SET_TOUCH_SWAP_Y, 1.0f);
    settings[SET_TOUCH_SHOW_PAD] = 1;
}

void settings_defaults() {
    std::memset(settings, 0, sizeof settings);
    settings[SET_VERSION] = SETTINGS_VERSION;
    settings[SET_MUSIC_VOLUME] = 75;
    settings[SET_SOUND_VOLUME] = 75;
    settings[SET_GRAIN] = 1;
    settings[SET_SCRATCH] = 1;
    settings[SET_GLITCH] = 1;
    main_default_touch_settings();
    main_controls_setup_default_mappings();
}

// Values a file can hold that the code after it cannot use: the group they
// belong to returns to its defaults.
void settings_check() {
    bool display_ok = settings[SET_DISPLAY_MODE] >= 0 && settings[SET_DISPLAY_MODE] < SETTINGS_DISPLAY_MODES;
    for (int w : {SET_WINDOW_W, SET_WINDOW_H})
        display_ok = display_ok && settings[w] >= 0 && settings[w] <= SETTINGS_WINDOW_MAX;
    if (!display_ok) settings[SET_DISPLAY_MODE] = settings[SET_WINDOW_W] = settings[SET_WINDOW_H] = 0;

    for (int p = 0; p < NUM_PLAYERS; ++p)
        if (!controls_block_valid(p)) controls_default_block(p);

    bool touch_ok = zone_ok(SET_TOUCH_DEAD_ZONE) && zone_ok(SET_TOUCH_DRAG_ZONE);
    for (int w = SET_TOUCH_USE_X; w <= SET_TOUCH_SWAP_Y; ++w) touch_ok = touch_ok && float_ok(w);
    if (!touch_ok) main_default_touch_settings();
}

const char *settings_file_name() {
    static char name[32];
    std::snprintf(name, sizeof name, "settings_v%d.data", SETTINGS_VERSION);
    return name;
}

void settings_set_folder(const char *f) {
    folder = f ? f : "";
    if (!folder.empty() && folder.back() != '/') folder += '/';
}

const char *settings_file_path() {
    if (folder.empty()) return nullptr;
    path_buffer = folder + settings_file_name();
    return path_buffer.c_str();
}

int settings_read_file(const char *path) {
    settings_defaults();
    int32_t buffer[SETTINGS_WORDS];
    std::memcpy(buffer, settings, sizeof buffer);
    unread_path.clear();
    unread_why.clear();
    // A first start has no file: that is no failure, and the open would say one.
    struct stat st;
    if (path && ::stat(path, &st) != 0 && errno == ENOENT) return SETTINGS_FILE_MISSING;
    FILE *f = path ? file_open_read(path) : nullptr;
    if (!f) return !path || errno == ENOENT ? SETTINGS_FILE_MISSING : unread(path, errno);
    errno = 0;
    int64_t got = file_read(f, buffer, sizeof buffer);
    int err = errno;
    bool failed = file_error(f) != 0;
    file_close(f);
    if (failed) return unread(path, err);
    if (got < static_cast<int64_t>(sizeof(int32_t)) || buffer[SET_VERSION] != SETTINGS_VERSION) return SETTINGS_FILE_IGNORED;
    std::memcpy(settings, buffer, sizeof buffer);
    return SETTINGS_FILE_TAKEN;
}

const char *settings_unread() { return unread_path.empty() ? nullptr : unread_why.c_str(); }

int settings_write_file(const char *path, int32_t window_w, int32_t window_h) {
    if (!path) return 0;
    if (!unread_path.empty() && unread_path == path) {
        error_note_file("Settings file '%s' not saved: it could not be read (%s)", path, unread_why.c_str());
        return 0;
    }
    int32_t record[SETTINGS_WORDS];
    std::memcpy(record, settings, sizeof record);
    record[SET_WINDOW_W] = window_w;
    record[SET_WINDOW_H] = window_h;
    // Every quit saves: a file that already holds the record is left as it is,
    // which spares replacing it and the two flushes to disk that takes.
    // A linked settings file is replaced where it really lives; the link stays.
    if (!file_holds(path, record, sizeof record) &&
        file_whole_save(path, record, sizeof record, FILE_WHOLE_FOLLOW_LINK) != 0)
        return 0;
    settings[SET_WINDOW_W] = window_w;
    settings[SET_WINDOW_H] = window_h;
    return 1;
}

int settings_write_file_over(const char *path, int32_t window_w, int32_t window_h) {
    if (!path) return 0;
    if (unread_path.empty() || unread_path != path) return settings_write_file(path, window_w, window_h);
    if (file_whole_saves_off()) {  // the save would be refused: nothing kept aside, nothing moved
        error_note_file("Settings file '%s' not saved: %s", path, file_whole_strerror(EBUSY));
        errno = EBUSY;
        return 0;
    }
    char kept[FILE_PATH_SIZE];
    if (file_keep_backup(path, kept, sizeof kept) != 0) {
        error_note_file("Settings file '%s' not saved: it could not be read (%s) nor kept aside (%s)", path,
                        unread_why.c_str(), std::strerror(errno));
        return 0;
    }
    const std::string why = unread_why;
    unread_path.clear();
    unread_why.clear();
    if (settings_write_file(path, window_w, window_h)) {
        if (*kept) error_note_file("Settings file '%s', which could not be read, is kept as '%s'", path, kept);
        return 1;
    }
    // The old file back under its name, still unread, and no backup left alone.
    const int err = errno;
    unread_path = path;
    unread_why = why;
    if (file_drop_backup(path, kept) != 0)
        error_note_file("Settings file '%s' not saved; the old file stays as '%s' (%s)", path, kept,
                        std::strerror(errno));
    errno = err;
    return 0;
}
