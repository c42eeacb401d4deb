#include "src/humans.h"
#include "src/roadmsg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/cyoa.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main_buttons.h"
#include "src/screen_utils.h"
#include "src/team.h"
#include "src/sounds.h"

// Used before their definitions below.
static void char_text_clr(int32_t charid, float *rgb);
static void team_draw_event_icon(int32_t icon, BUTTON *b);

CHARBLURBS charblurbs;

namespace {

struct QUEUE {
    uint8_t write, read;
    BLURB entries[BLURB_QUEUE];
};
QUEUE queue;
char last_blurbtxt[128];
int cleared_once = 0;         // the first layout clears the blurbs
const BLURB *shown_entry = nullptr;  // the queue entry that is current
char text_buf[256];           // what a maker answers

void copy_cut(char *dst, const char *src, size_t max) {
    if (!src) src = "";
    const size_t n = std::min(std::strlen(src), max);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

BLURB *last_blurb() { return &queue.entries[static_cast<uint8_t>(queue.write - 1)]; }

int32_t clamp_icon(int32_t icon) { return std::clamp(icon, 0, BLURB_ICON_MAX); }

// Makers queue an empty default and then fill the last blurb, only when it was stored.
int maker_queue(const char *text) { return team_queue_blurb(0, 0, 0, 0, text, 20); }

void blurb_sound(const BLURB &slot, BLURB &shown) {
    if (slot.mode) {
        CHARACTER *c = chara_get(slot.charid);
        if (!c) return;  // a bad id from a script stays silent
        const int name_len = static_cast<int>(strnlen(c->name, sizeof c->name));
        int n = static_cast<int>(std::trunc(1.5 * static_cast<double>(std::strlen(slot.text)) - name_len));
        n = std::max(n, 1);
        const float seconds = n > 119 ? 2.0166667f : static_cast<float>((n + 1) * 16.666666 / 1000.0);
        sound_babble(static_cast<uint32_t>(c->seed), seconds, c->female ? 1 : 0);
        shown.typed = name_len;
        return;
    }
    if (slot.icon <= 1) {
        if (SYNTH_EFFECT_STATE *fx = sound_pulse(1.0f, 25)) {
            fx->freq = 50;
            fx->freq2 = 2000;
            fx->delay = 15;
            fx->scale = 0.5f;
            fx->duty = 0.9f;
            fx->a = fx->d;
        }
        return;
    }
    SYNTH_EFFECT_STATE *fx = sound_ringmod(1.0f, 125);
    if (!fx) return;
    fx->a = 25;
    fx->scale = 0.5f;
    fx->duty = 0;
    fx->s = 0.25f;
    fx->r = 500;
    fx->i = 30;
    if (slot.icon == 2) {
        fx->freq = 50, fx->freq2 = 1000;
    } else if (slot.icon == 3) {
        fx->freq = 1000, fx->freq2 = 120;
    } else if (slot.icon == 5) {
        fx->i = 2400;
        fx->scale = 1;
        fx->a = fx->d = 250;
        fx->freq = fx->freq2 = 1000;
        fx->pitch = 0.25f * frnd(0.9f, 1.1f);
    }
}

int32_t draw_character_head(BUTTON *b, int32_t msg);
int32_t draw_event_icon(BUTTON *b, int32_t msg);
int32_t draw_double(BUTTON *b, int32_t msg);

BLURB *slot_of(const BUTTON *b) {
    return b && b->id >= 0 && b->id < BLURB_SLOTS ? &charblurbs.slots[b->id] : nullptr;
}

void plot_head(int32_t charid) {
    if (CHARACTER *c = chara_get(charid)) team_draw_char_head(c);
}

int32_t draw_character_head(BUTTON *b, int32_t msg) {
    BLURB *s = slot_of(b);
    if (!s) return 0;
    if (msg == BUTTON_MSG_INIT) {
        b->image_w = 12, b->image_h = 20;
    } else if (msg == BUTTON_MSG_CAPTION) {
        const TURTLE saved = turtle;
        turtle_move(sine_lookup(s->typing * 45.0));
        turtle_trans(-2, 0);
        plot_head(s->charid);
        turtle = saved;
    }
    return 0;
}

int32_t draw_event_icon(BUTTON *b, int32_t msg) {
    BLURB *s = slot_of(b);
    if (!s) return 0;
    if (msg == BUTTON_MSG_INIT) {
        b->image_w = 12, b->image_h = 20;
    } else if (msg == BUTTON_MSG_CAPTION) {
        team_draw_event_icon(s->icon, b);
    }
    return 0;
}

int32_t draw_double(BUTTON *b, int32_t msg) {
    BLURB *s = slot_of(b);
    if (!s) return 0;
    if (msg == BUTTON_MSG_INIT) {
        b->image_w = 24, b->image_h = 20;
    } else if (msg == BUTTON_MSG_CAPTION) {
        const TURTLE saved = turtle;
        turtle_trans(b->image_w / 4, 0);
        team_draw_event_icon(s->icon, b);
        turtle = saved;
        turtle_trans(-b->image_w / 4, 0);
        plot_head(s->charid);
        turtle = saved;
    }
    return 0;
}

}  // namespace

// --- module state

void roadmsg_reset() {
    team_clear_blurbs();
    last_blurbtxt[0] = 0;
    cleared_once = 0;
}

int team_blurbs_queued() { return static_cast<uint8_t>(queue.write - queue.read); }
const BLURB *team_blurb_queued_at(int n) {
    if (n < 0 || n >= team_blurbs_queued()) return nullptr;
    return &queue.entries[static_cast<uint8_t>(queue.read + n)];
}

// --- the queue

int team_queue_blurb(int32_t charid, int32_t icon, int32_t mode, int32_t tab, const char *text,
                     int32_t duration) {
    if (static_cast<uint8_t>(queue.write + 1) == queue.read) return 0;  // full
    copy_cut(last_blurbtxt, text, 79);
    if (mode == 0 && cyoa_is_active() && game.less_blurbage) return 0;
    BLURB &e = queue.entries[queue.write];
    e = BLURB{};
    e.charid = charid;
    copy_cut(e.text, text, 79);
    e.mode = static_cast<uint8_t>(mode);
    e.tab = static_cast<uint8_t>(tab);
    e.icon = clamp_icon(icon);
    e.duration = duration;
    ++queue.write;
    return 1;
}

void team_set_last_blurb_charid(int32_t value) { last_blurb()->charid = value; }
void team_set_last_blurb_icon(int32_t value) { last_blurb()->icon = value; }
void team_set_last_blurb_tab(int32_t value) { last_blurb()->tab = static_cast<uint8_t>(value); }
void team_set_last_blurb_dur(int32_t value) { last_blurb()->duration = value; }
void team_set_last_blurb_flash(int32_t value) { last_blurb()->flash = value; }
static void team_set_last_blurb_mode(int32_t value) { last_blurb()->mode = static_cast<uint8_t>(value); }
void team_set_last_blurb_text(const char *text) {
    copy_cut(last_blurbtxt, text, 79);
    copy_cut(last_blurb()->text, text, 119);
}
const char *team_get_last_blurb_text() { return last_blurbtxt; }

void team_clear_blurbs() {
    charblurbs = CHARBLURBS{};
    queue = QUEUE{};
    shown_entry = nullptr;
}

// --- makers

const char *team_blurb_say(CHARACTER *c, const char *text) {
    if (!c) return "*OINK*";
    std::snprintf(text_buf, sizeof text_buf, "%s: \"%s\"", c->name, text ? text : "");
    if (maker_queue(text_buf)) {
        team_set_last_blurb_charid(chara_id(c));
        team_set_last_blurb_mode(1);
    }
    return text_buf;
}

const char *team_blurb_emit(CHARACTER *c, const char *text) {
    if (!c) return "*BOINK*";
    std::snprintf(text_buf, sizeof text_buf, "%s %s", c->name, text ? text : "");
    if (maker_queue(text_buf)) team_set_last_blurb_charid(chara_id(c));
    return text_buf;
}

const char *team_blurb_stat_change(CHARACTER *c, int32_t stat, int32_t change) {
    if (!c) return "*WOOPS*";
    text_buf[0] = 0;
    if (change == 0 || c->health <= 0) return text_buf;
    const int eff = chara_effective_stat(c, stat);
    char tail[64];
    if (chara_stat_known(c, stat)) {
        char old_s[8];
        copy_cut(old_s, game_stat_smiley_str(eff - change), 7);
        std::snprintf(tail, sizeof tail, "%s \231 %s", old_s, game_stat_smiley_str(eff));
    } else {
        std::snprintf(tail, sizeof tail, "!");
    }
    std::snprintf(text_buf, sizeof text_buf, "%c%s's %s %s %s\360", change > 0 ? 242 : 243, c->name,
                  chara_stat_name(stat), change > 0 ? "increases" : "decreases", tail);
    if (maker_queue(text_buf)) {
        team_set_last_blurb_charid(chara_id(c));
        team_set_last_blurb_icon(change > 0 ? 2 : 3);
    }
    return text_buf;
}

const char *team_blurb_stat_revealed(CHARACTER *c, int32_t stat) {
    if (!c) {
        ERR_LOG(2989, "chara");
        return "*OOPS*";
    }
    std::snprintf(text_buf, sizeof text_buf, "\361%s's %s revealed \231 %c\360", c->name, chara_stat_name(stat),
                  static_cast<char>(224 + chara_stat(c, stat)));
    if (maker_queue(text_buf)) {
        team_set_last_blurb_charid(chara_id(c));
        team_set_last_blurb_icon(1);
    }
    return text_buf;
}

const char *team_blurb_loot_change(int32_t kind, int32_t change) {
    text_buf[0] = 0;
    // Negative kinds would read before the loot table.
    if (kind < 0 || kind > 7 || change == 0) return text_buf;
    const int32_t have = game.trunk_loot[kind];
    int64_t amount = change;
    if (static_cast<int64_t>(have) + change < 0) {
        if (have <= 0) return text_buf;
        amount = -static_cast<int64_t>(have);
    }
    const int gain = amount > 0;
    if (!maker_queue("")) return text_buf;
    std::snprintf(text_buf, sizeof text_buf, "%c%s %s \231 \360%c %c%+lld\360", gain ? 242 : 243, gain ? "GET" : "LOSE",
                  game_loot_stat_name(kind), static_cast<char>(game_loot_stat_icon(kind)), gain ? 242 : 243,
                  static_cast<long long>(amount));
    team_set_last_blurb_icon(gain ? 2 : 3);
    team_set_last_blurb_text(text_buf);
    return text_buf;
}

// --- display

int team_blurb_slot_count() { return game.road_theme >= 4 ? 3 : BLURB_SLOTS; }

void team_layout_blurbs(int flag) {
    if (!cleared_once) {
        team_clear_blurbs();
        cleared_once = 1;
    }
    button_set_layout(1, flag ? 9 : 6);
    const int n = team_blurb_slot_count();
    BUTTON *first = nullptr, *second = nullptr;
    for (int i = 0; i < n; ++i) {
        BUTTON *b = button_ex(0, static_cast<float>(flag ? i + 7 : i), i, charblurbs.slots[i].label, btn_blurb);
        if (!b) break;
        button_set_w(b, b->w - 8 * global_scale);
        if (flag) b->backing = 0;
        if (i == 0) first = b;
        if (i == 1) second = b;
    }
    if (first) charblurbs.y0 = first->y;
    if (first && second) charblurbs.dy = second->y - first->y;
    for (BLURB &s : charblurbs.slots) s.countdown = 15;
}

void team_update_blurbs() {
    if (charblurbs.delay > 0) --charblurbs.delay;
    BLURB &e = queue.entries[queue.read];
    // A duration of 0 or below is over (a negative one would stall the queue).
    if (e.duration <= 0) {
        if (queue.read != queue.write) {
            ++queue.read;
            shown_entry = nullptr;
        }
        return;
    }
    if (shown_entry == &e) {
        --e.duration;
        return;
    }
    const int count = team_blurb_slot_count();
    const int slot = std::clamp(charblurbs.next, 0, BLURB_SLOTS - 1);
    if (charblurbs.shown < -1) charblurbs.shown = 0;
    charblurbs.shown = std::min(count, charblurbs.shown + 1);
    BLURB &s = charblurbs.slots[slot];
    s.charid = e.charid;
    std::memcpy(s.text, e.text, sizeof s.text);
    s.text[sizeof s.text - 1] = 0;
    s.mode = e.mode;
    s.tab = e.tab;
    s.icon = clamp_icon(e.icon);
    s.flash = e.flash;
    s.label[0] = 0;
    s.typed = 0;
    s.countdown = 15;
    s.typing = 33;
    charblurbs.delay = 15;
    ++charblurbs.counter;
    charblurbs.next = charblurbs.counter % count;
    blurb_sound(s, s);
    shown_entry = &e;
    --e.duration;
}

int32_t btn_blurb(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    BLURB *s = slot_of(b);
    if (!s) return 0;
    BUTTON_FN drawer = !s->charid ? draw_event_icon : s->icon ? draw_double : draw_character_head;
    switch (msg) {
    case BUTTON_MSG_INIT:
        b->bg = BUTTON_RGBA{0, 0, 0, 0.5f};
        b->y_offset = -100;
        b->no_click = 1;
        b->data = reinterpret_cast<void *>(drawer);
        main_btn_image_wrap_noframe(b, msg);
        buttons_set_default_shrink(1);
        return 0;
    case BUTTON_MSG_UPDATE: {
        b->data = reinterpret_cast<void *>(drawer);
        drawer(b, BUTTON_MSG_INIT);
        const int len = static_cast<int>(std::strlen(s->text));
        if (s->mode == 0) {
            copy_cut(s->label, s->text, sizeof s->label - 1);
        } else if (!s->icon) {
            if (s->typed < len) {
                const int n = std::clamp(s->typed, 0, static_cast<int>(sizeof s->label) - 2);
                std::memcpy(s->label, s->text, static_cast<size_t>(n));
                s->label[n] = static_cast<char>((zov_ticks.load() / 2) % 2 ? 232 : 231);
                s->label[n + 1] = 0;
                s->typing = s->typed;
            } else {
                copy_cut(s->label, s->text, sizeof s->label - 1);
                s->typing = 0;
            }
            if (s->countdown <= 0 && s->typed < len) ++s->typed;
        }
        if (s->countdown > 0) --s->countdown;
        if (s->flash > 0) --s->flash;
        b->text = s->label;
        const int count = team_blurb_slot_count();
        const float sc = static_cast<float>(s->countdown) / 15.0f;
        const float d = static_cast<float>(charblurbs.delay) / 15.0f;
        b->x_offset = std::pow(sc, 4.0f) * static_cast<float>(layout_window_w()) -
                      sc * sine_lookup(30.0 * s->countdown) * 32.0f;
        const int row = ((b->id + count - charblurbs.next) % count) - 1;
        b->y = static_cast<float>(row) * charblurbs.dy + charblurbs.y0;
        b->y_offset = std::pow(d, 5.0f) * b->h;
        return main_btn_image_wrap_noframe(b, msg);
    }
    case BUTTON_MSG_BACKING:
        if ((!s->label[0] && !s->charid) || s->countdown == 15) return 1;
        // A flashing slot keeps a grey background; the default would paint it black.
        if (s->flash > 0) {
            turtle.r = turtle.g = turtle.b = 0.25f;
            return 0;
        }
        return main_btn_image_wrap_noframe(b, msg);
    case BUTTON_MSG_CAPTION: {
        if (s->countdown == 15 || (!s->label[0] && !s->charid)) return 1;
        const TURTLE saved = turtle;
        if (!s->charid || s->icon) {
            game_icon_clr_turtle(s->icon);
        } else {
            float rgb[3];
            char_text_clr(s->charid, rgb);
            turtle.r = rgb[0], turtle.g = rgb[1], turtle.b = rgb[2];
        }
        const int32_t r = main_btn_image_wrap_noframe(b, msg);
        turtle = saved;
        return r;
    }
    default: return main_btn_image_wrap_noframe(b, msg);
    }
}

static void char_text_clr(int32_t charid, float *rgb) {
    const double a = static_cast<double>((static_cast<int64_t>(charid) * 75) % 360);
    rgb[0] = 0.7f + 0.3f * sine_lookup(a);
    rgb[1] = 0.7f + 0.3f * sine_lookup(a + 120);
    rgb[2] = 0.7f + 0.3f * sine_lookup(a + 240);
}

// Draws at the pen.
static void team_draw_event_icon(int32_t icon, BUTTON *b) {
    const int c = clamp_icon(icon);
    if (c == 0) return;
    const TURTLE saved = turtle;
    const int f = b ? sat_i32(std::trunc(4.0 * (b->x + b->w) / std::max(1.0f, global_scale))) : 0;
    const int t = zov_ticks.load() + 45 * c + f;
    const double p = static_cast<double>(((t % 128) + 128) % 128) / 127.0;
    game_icon_clr_turtle(c);
    auto shake = [&](double amp) {
        uint32_t seed = static_cast<uint32_t>((t + 5 * f) / 2);
        const float dx = frnd_ex(&seed, -1, 1), dy = frnd_ex(&seed, -1, 1);
        turtle_trans(dx * amp, dy * amp);
    };
    if (c == 1) {
        turtle_move(2 * sine_lookup(f + 2.0 * t + 45));
    } else if (c == 2 || c == 3) {
        const double m = sine_lookup(f + 45.0 * c + 5.0 * t);
        const double m4 = m * m * m * m;
        turtle_move(c == 2 ? 4 * m4 - 2 : 2 - 4 * m4);
    } else if (c == 4) {
        if (p <= 0.3) turtle_move(2 * sine_lookup(7200 * p));
    } else if (c == 5) {
        shake(2 * (0.75 + 0.25 * sine_lookup(t)));
    } else if (c <= 24) {
        turtle.r = turtle.g = turtle.b = 1;
        turtle_move(2 * sine_lookup(f + 45.0 * c + 3.0 * t));
    } else {
        turtle.r = turtle.g = turtle.b = 1;
        const double q = 1 - p >= 0.5 ? 1 - p : 0;
        shake(4 * q * q * q * q * q);
        turtle.r = 0.894f, turtle.g = 0.109f, turtle.b = 0.149f;
    }
    SPRITE *spr = sprite_get(icons16_id + c);
    const TURTLE pen = turtle;
    turtle.r = turtle.g = turtle.b = 0;
    turtle_trans(1, 1);
    main_sprite_batch_plot(spr, 0, 0);
    turtle = pen;
    main_sprite_batch_plot(spr, 0, 0);
    turtle = saved;
}
