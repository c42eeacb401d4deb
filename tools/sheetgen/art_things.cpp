// Things: weapons and loot, special objects, particles, the interface's
// icons and gauges, the event cards, the intro's props and the two logos.
// Particles that the game tints (sparks, smoke, glow, the shadow) are drawn
// white or grey so their colour comes from the code.
#include "tools/sheetgen/art.h"
#include "src/graphics_sheets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const std::vector<std::string> *font_rows = nullptr;

// A soft round blob: alpha falls off from the middle.
void soft(Image &c, float cx, float cy, float rx, float ry, RGBA colour, int peak) {
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
            float u = (x + 0.5f - cx) / rx, v = (y + 0.5f - cy) / ry, d = u * u + v * v;
            if (d >= 1) continue;
            int a = int(peak * (1 - d) * (1 - d));
            if (a > 0) c.set(x, y, alpha(colour, a));
        }
}

// ---- weapons: drawn upright, the grip at the bottom

void weapon(Image &c, int i, bool wide) {
    int kind = i % 16;
    const Ramp metal = ramp(pal::METAL), wood = ramp(pal::WOOD), dark = ramp(rgb(60, 62, 70)), red = ramp(pal::RED);
    int cx = c.w / 2;
    // rows 4..27 hold the weapon, as the game measures its length from cell 0
    switch (kind) {
    case 0:  // crowbar
        rect(c, cx - 1, 6, cx, 27, metal[1]);
        rect(c, cx - 1, 6, cx - 1, 27, metal[2]);
        rect(c, cx - 3, 4, cx, 5, metal[1]);
        c.set(cx - 3, 6, metal[0]);
        rect(c, cx - 1, 22, cx, 27, red[1]);
        break;
    case 1:  // baseball bat
        for (int y = 4; y <= 27; y++) {
            float w = y < 18 ? 1.8f - (y - 4) * 0.02f : 0.9f;
            rect(c, cx - int(w), y, cx + int(w) - (w < 1.5f ? 1 : 0), y, wood[1]);
            c.set(cx - int(w), y, wood[2]);
        }
        rect(c, cx - 1, 25, cx, 27, rgb(40, 40, 40));
        break;
    case 2:  // knife
        rect(c, cx - 1, 8, cx, 19, metal[2]), c.set(cx, 8, CLEAR), c.set(cx - 1, 7, metal[3]);
        rect(c, cx - 2, 20, cx + 1, 20, dark[1]);
        rect(c, cx - 1, 21, cx, 27, rgb(50, 40, 36));
        break;
    case 3:  // axe
        rect(c, cx - 1, 6, cx, 27, wood[1]);
        { float head[] = {float(cx), 5, float(cx + 3), 4, float(cx + 3), 13, float(cx), 11}; poly(c, head, 4, metal[1]); }
        rect(c, cx + 3, 4, cx + 3, 13, metal[3]);
        break;
    case 4:  // machete
        rect(c, cx - 1, 4, cx + 1, 21, metal[1]); rect(c, cx + 1, 4, cx + 1, 21, metal[3]);
        rect(c, cx - 1, 22, cx + 1, 27, rgb(40, 36, 34));
        break;
    case 5:  // pipe
        rect(c, cx - 1, 4, cx, 27, dark[1]); rect(c, cx - 1, 4, cx - 1, 27, dark[2]);
        rect(c, cx - 2, 4, cx + 1, 6, dark[0]);
        break;
    case 6:  // hammer
        rect(c, cx - 1, 9, cx, 27, wood[1]);
        rect(c, cx - 3, 4, cx + 2, 8, metal[1]); rect(c, cx - 3, 4, cx + 2, 4, metal[3]);
        break;
    case 7:  // shovel
        rect(c, cx - 1, 4, cx, 19, wood[1]);
        rect(c, cx - 2, 4, cx + 1, 5, wood[0]);
        { float blade[] = {float(cx - 3), 19, float(cx + 3), 19, float(cx + 3), 25, float(cx), 28, float(cx - 3), 25}; poly(c, blade, 5, metal[1]); }
        break;
    case 8:  // golf club
        rect(c, cx, 6, cx, 27, metal[2]); rect(c, cx - 3, 25, cx, 27, metal[1]); rect(c, cx - 1, 4, cx, 10, rgb(40, 40, 40));
        break;
    case 9:  // katana
        rect(c, cx, 4, cx, 21, metal[3]); rect(c, cx - 1, 5, cx - 1, 21, metal[1]);
        rect(c, cx - 2, 22, cx + 1, 22, pal::YELLOW); rect(c, cx - 1, 23, cx, 27, pal::NAVY);
        break;
    case 10: case 11:  // chainsaw, two frames
        bevel(c, cx - (wide ? 5 : 3), 18, cx + (wide ? 4 : 3), 27, ramp(pal::ORANGE));
        rect(c, cx - 1, 4, cx + 1, 17, metal[1]);
        for (int y = 4 + (kind - 10); y <= 17; y += 2) c.set(cx - 2, y, dark[0]), c.set(cx + 2, y + 1, dark[0]);
        break;
    case 12:  // pistol (seen from above, the muzzle up)
        rect(c, cx - 1, 10, cx, 22, dark[1]); rect(c, cx - 1, 10, cx - 1, 22, dark[2]);
        rect(c, cx - 2, 19, cx + 1, 27, rgb(60, 46, 40));
        break;
    case 13:  // shotgun
        rect(c, cx - 1, 4, cx, 17, dark[1]); rect(c, cx - 2, 14, cx + 1, 18, dark[0]);
        rect(c, cx - 2, 18, cx + 1, 27, wood[1]); rect(c, cx - 2, 18, cx - 2, 27, wood[2]);
        break;
    case 14:  // rifle with a scope
        rect(c, cx, 4, cx, 18, dark[1]);
        rect(c, cx - 1, 10, cx + 1, 14, dark[0]);
        rect(c, cx - 2, 18, cx + 1, 27, wood[1]); rect(c, cx - 2, 18, cx - 2, 27, wood[2]);
        break;
    default:  // torch
        rect(c, cx - 1, 12, cx + 1, 27, dark[1]); rect(c, cx - 2, 8, cx + 2, 12, metal[1]);
        rect(c, cx - 1, 8, cx + 1, 8, rgb(255, 250, 200));
        break;
    }
    if (i >= 16) {  // later rows: the same shapes worn or bloodied
        for (int y = 4; y < 28; y++)
            for (int x = 0; x < c.w; x++)
                if (c.solid(x, y) && noise(x, y, uint32_t(i), 10) == 0) c.at(x, y) = pal::BLOOD;
    }
    outline(c, pal::OUTLINE);
}

// ---- loot: cell n shows loot kind n (food 1, gas 2, medicine 3, bullets 4,
// rifle rounds 5, shells 6, junk 7), so scripts take items_base_id + kind;
// cell 0 and the cells past the kinds hold other odds and ends

void loot(Image &c, int i) {
    int kind = i % 16;
    switch (kind) {
    case 0: bevel(c, 3, 5, 12, 11, ramp(pal::KHAKI)); rect(c, 3, 7, 12, 7, pal::BROWN); break;  // a box of supplies
    case 1:  // a food tin: a metal can, its lid on top, a red label round it
        bevel(c, 4, 4, 11, 13, ramp(pal::METAL)); rect(c, 4, 6, 11, 11, pal::RED); rect(c, 4, 6, 11, 6, ramp(pal::RED)[2]);
        rect(c, 6, 8, 9, 9, pal::WHITE); ellipse(c, 8, 4, 4, 1.5f, ramp(pal::METAL)[2]); break;
    case 2: bevel(c, 3, 5, 12, 13, ramp(pal::RED)); rect(c, 7, 2, 11, 4, ramp(pal::METAL)[1]); rect(c, 5, 8, 10, 9, pal::YELLOW); break;  // a gas can
    case 3: bevel(c, 3, 4, 12, 12, ramp(pal::WHITE)); rect(c, 7, 5, 8, 11, pal::RED); rect(c, 4, 7, 11, 8, pal::RED); break;  // a medical kit
    case 4: for (int k = 0; k < 3; k++) rect(c, 4 + k * 3, 5, 5 + k * 3, 12, ramp(pal::YELLOW)[1]), rect(c, 4 + k * 3, 4, 5 + k * 3, 5, ramp(pal::ORANGE)[0]); break;  // bullets
    case 5: bevel(c, 3, 6, 12, 12, ramp(pal::OLIVE)); for (int k = 0; k < 4; k++) rect(c, 4 + k * 2, 3, 4 + k * 2, 6, pal::YELLOW); break;  // rifle rounds
    case 6: for (int k = 0; k < 3; k++) rect(c, 3 + k * 4, 4, 5 + k * 4, 12, pal::RED), rect(c, 3 + k * 4, 10, 5 + k * 4, 12, pal::YELLOW); break;  // shells
    case 7: rect(c, 3, 7, 12, 9, pal::METAL); ellipse(c, 5, 11, 2, 2, pal::INK); rect(c, 9, 4, 11, 6, pal::WOOD); break;  // junk
    case 8: ball(c, 8, 8, 4, 5, ramp(pal::GREEN)); rect(c, 7, 2, 8, 3, pal::BROWN); break;  // an apple
    case 9: bevel(c, 5, 2, 10, 13, ramp(rgb(120, 180, 220))); rect(c, 6, 1, 9, 2, pal::BLUE); break;  // water
    case 10: ball(c, 8, 9, 5, 4, ramp(pal::TAN)); break;  // bread
    case 11: rect(c, 6, 3, 9, 12, ramp(pal::WHITE)[1]); rect(c, 6, 3, 9, 5, pal::ORANGE); break;  // pills
    case 12: bevel(c, 2, 6, 13, 10, ramp(pal::METAL)); rect(c, 2, 8, 13, 8, pal::INK); break;  // tools
    case 13: ball(c, 8, 8, 5, 5, ramp(pal::YELLOW)); rect(c, 7, 6, 9, 10, pal::ORANGE); break;  // a coin stash
    case 14: bevel(c, 4, 3, 11, 12, ramp(pal::BLUE)); rect(c, 6, 5, 9, 6, pal::WHITE); break;  // a battery
    default: rect(c, 3, 6, 12, 9, ramp(pal::BROWN)[1]); rect(c, 3, 6, 4, 9, pal::WHITE); break;  // rope
    }
    outline(c, pal::OUTLINE);
}

// ---- special objects: a generic prop per cell, sized to the sheet

void special_object(Image &c, int i) {
    float s = c.w / 16.0f;
    int kind = i % 8;
    Image u(16, 16);
    switch (kind) {
    case 0: bevel(u, 3, 4, 12, 12, ramp(pal::KHAKI)); rect(u, 3, 7, 12, 7, pal::BROWN); break;
    case 1: ball(u, 8, 8, 5, 6, ramp(rgb(60, 110, 150))); break;
    case 2: bevel(u, 2, 2, 13, 13, ramp(pal::METAL)); rect(u, 5, 5, 10, 10, pal::INK); break;
    case 3: ball(u, 8, 9, 6, 5, ramp(pal::GREEN)); break;
    case 4: rect(u, 7, 3, 8, 14, pal::WOOD); ellipse(u, 8, 4, 4, 2.5f, pal::YELLOW); break;
    case 5: bevel(u, 1, 5, 14, 12, ramp(pal::RED)); break;
    case 6: ball(u, 8, 8, 6, 6, ramp(pal::CONCRETE)); break;
    default: bevel(u, 4, 2, 11, 14, ramp(pal::PURPLE)); break;
    }
    outline(u, pal::OUTLINE);
    int k = std::max(1, int(s));
    Image big = scaled(u, k);
    blit(c, big, (c.w - big.w) / 2, (c.h - big.h) / 2);
}

// ---- particles (16 px)

void hand(Image &c, RGBA skin) {
    const Ramp h = ramp(skin);
    ball(c, 8, 9, 3.5f, 3, h);
    for (int f = 0; f < 4; f++) rect(c, 5 + f * 2, 3 + (f == 0 || f == 3 ? 1 : 0), 5 + f * 2, 7, h[1 + (f % 2)]);
    rect(c, 11, 8, 12, 9, h[1]);
    outline(c, scale(skin, 90));
}

void splat(Image &c, int k, RGBA col, float size) {
    ellipse(c, 8, 8, size, size * 0.8f, col);
    for (int n = 0; n < 6; n++) {
        float a = float(noise(n, k, 9, 628)) / 100.0f;
        float r = size + 1 + float(noise(n, k, 3, 3));
        ellipse(c, 8 + r * std::cos(a), 8 + r * std::sin(a), 1.2f, 1.2f, col);
    }
    ellipse(c, 7, 7, size * 0.5f, size * 0.4f, scale(col, 330));
}

void particle(Image &c, int i) {
    const RGBA white = rgb(255, 255, 255);
    switch (i) {
    case 0: ellipse(c, 8, 8, 3, 3, white); return;                    // plain dot
    case 1: ball(c, 8, 8, 3, 3, ramp(grey(200))); return;                   // a drop (tinted)
    case 2: rect(c, 7, 5, 8, 10, pal::YELLOW); rect(c, 7, 5, 8, 5, pal::ORANGE); outline(c, pal::OUTLINE); return;  // a spent case
    case 3:  // a swoosh: an arc of fading white
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                float d = std::sqrt(float((x - 8) * (x - 8) + (y - 16) * (y - 16)));
                if (d > 9 && d < 13 && y < 12) c.set(x, y, alpha(white, 90 + x * 10));
            }
        return;
    case 4: soft(c, 8, 8, 8, 8, white, 255); return;                        // the soft ellipse: shadows, sparks
    case 5: case 6: soft(c, 8, 8, 6, 6, white, 220), ellipse(c, 8, 8, 1.5f, 1.5f, white); return;
    case 7: hand(c, grey(200)); return;                                      // a grabbing hand (tinted)
    case 8: line(c, 9, 2, 7, 13, alpha(rgb(200, 210, 255), 180)); return;   // rain
    case 15: soft(c, 8, 8, 8, 8, white, 255); soft(c, 8, 8, 3, 3, white, 255); return;  // glow
    default: break;
    }
    if (i >= 9 && i <= 14) {  // film specks and hairs
        if (i % 2) line(c, 3, 4 + i % 5, 12, 10 - i % 4, alpha(grey(20), 200));
        else ellipse(c, 8, 8, 1.0f + (i % 3), 1.0f + (i % 3), alpha(grey(20), 200));
        return;
    }
    if (i >= 16 && i <= 23) return splat(c, i, i < 20 ? pal::BLOOD : rgb(120, 10, 16), 3.0f + (i % 4));  // blood on the floor
    if (i >= 24 && i <= 31) {  // bones
        const Ramp b = ramp(pal::BONE);
        if (i == 24) ball(c, 8, 8, 4, 4, b), c.set(6, 8, pal::INK), c.set(9, 8, pal::INK);  // a skull
        else thick_line(c, 4, 4 + float(i % 3), 12, 12 - float(i % 4), 2, b[1]), ellipse(c, 4, 4 + float(i % 3), 1.5f, 1.5f, b[2]), ellipse(c, 12, 12 - float(i % 4), 1.5f, 1.5f, b[2]);
        outline(c, pal::OUTLINE);
        return;
    }
    if (i >= 32 && i <= 39) {  // gore chunks
        const Ramp g = ramp(rgb(140, 40, 50));
        ball(c, 8, 8, 2.5f + (i % 3), 2 + (i % 2), g);
        c.set(7, 7, rgb(200, 120, 120));
        outline(c, pal::DARKBLOOD);
        return;
    }
    if (i >= 40 && i <= 42) {  // spent cases of a pistol, a rifle and a shotgun: small, so no one takes them for loot
        const RGBA body = i == 42 ? pal::RED : pal::YELLOW;
        const int top = i == 40 ? 7 : 5;
        rect(c, 7, top, 8, 10, body);
        rect(c, 7, i == 42 ? 9 : top, 8, i == 42 ? 10 : top, i == 42 ? pal::YELLOW : pal::ORANGE);
        outline(c, pal::OUTLINE);
        return;
    }
    if (i == 43) {  // junk
        Image l(16, 16);
        loot(l, 7);
        c = l;
        return;
    }
    switch (i) {
    case 44: for (int k = 0; k < 4; k++) soft(c, 5 + k * 2.0f, 6 + (k % 2) * 4.0f, 5, 5, grey(230), 150); return;  // smoke
    case 45: ellipse(c, 8, 8, 1.2f, 2, pal::DARKBLOOD); return;  // a drip
    case 46: soft(c, 8, 9, 6, 7, rgb(255, 200, 90), 255); soft(c, 8, 10, 3, 4, rgb(255, 250, 200), 255); return;  // flame
    case 47: { float f[] = {8, 1, 11, 9, 8, 15, 5, 9}; poly(c, f, 4, rgb(255, 170, 60)); float g[] = {8, 5, 9.5f, 10, 8, 14, 6.5f, 10}; poly(c, g, 4, rgb(255, 240, 170)); return; }  // a tongue of flame
    case 48: bevel(c, 2, 2, 13, 10, ramp(pal::WHITE)); { float t[] = {4, 10, 8, 10, 4, 14}; poly(c, t, 3, ramp(pal::WHITE)[1]); } for (int k = 0; k < 3; k++) c.set(5 + k * 3, 6, pal::INK); outline(c, pal::OUTLINE); return;  // talk
    // The use icons are tinted with the player's colour where they show: drawn
    // in light greys, so a player's hand and arrows carry that colour whole.
    // The arrows point up, the heading the game turns them from.
    case 49: hand(c, grey(236)); return;  // use what is here
    case 50: {  // through the door: a broad arrow that the game turns toward it
        float a[] = {8, 1, 15, 8, 11, 8, 11, 14, 5, 14, 5, 8, 1, 8};
        poly(c, a, 7, grey(245));
        float shade[] = {8, 1, 15, 8, 11, 8, 11, 14, 8, 14};
        poly(c, shade, 5, grey(196));
        rect(c, 5, 11, 11, 11, grey(150));
        outline(c, pal::OUTLINE);
        return;
    }
    case 51: {  // take or lift: an arrow up (turned over a weapon to point at it)
        float a[] = {8, 2, 14, 9, 10, 9, 10, 14, 6, 14, 6, 9, 2, 9};
        poly(c, a, 7, grey(245));
        float shade[] = {8, 2, 14, 9, 10, 9, 10, 14, 8, 14};
        poly(c, shade, 5, grey(196));
        outline(c, pal::OUTLINE);
        return;
    }
    case 52: rect(c, 4, 4, 11, 11, pal::WHITE); outline(c, pal::OUTLINE); return;
    case 53: { float p[] = {1, 1, 12, 8, 7, 9, 10, 14, 8, 15, 5, 10, 1, 13}; poly(c, p, 7, white); outline(c, pal::OUTLINE); return; }  // the pointer
    case 54: rect(c, 7, 3, 8, 12, rgb(255, 240, 170)); rect(c, 7, 3, 8, 4, white); return;  // a bullet's streak
    case 55: for (int y = 0; y < 16; y++) for (int x = 0; x < 16; x++) { float d = std::hypot(x - 7.5f, y - 7.5f); if (d > 5.5f && d < 7.5f) c.set(x, y, alpha(white, 160)); } return;  // an item's ring
    case 56: rect(c, 7, 2, 8, 10, pal::YELLOW); rect(c, 7, 12, 8, 13, pal::YELLOW); outline(c, pal::OUTLINE); return;  // a "!" mark
    case 78: for (int y = 0; y < 16; y++) for (int x = 0; x < 16; x++) { float d = std::hypot(x - 7.5f, y - 7.5f); if (d > 6 && d < 7.5f) c.set(x, y, white); } return;  // ring
    case 79: for (int y = 1; y < 16; y += 4) line(c, 2 + y % 3, y, 12 + y % 3, y, alpha(white, 120)); return;  // ripples
    case 83: ellipse(c, 8, 8, 1, 1, white); return;
    case 84: ellipse(c, 8, 8, 1.2f, 1, pal::INK); c.set(7, 7, alpha(white, 150)), c.set(9, 7, alpha(white, 150)); return;  // a fly
    case 87: case 88: rect(c, 6, 6, 9, 8 + (i - 87), i == 87 ? pal::METAL : pal::WOOD); outline(c, pal::OUTLINE); return;  // debris
    case 91: {  // the walking figure on the party screen
        ball(c, 8, 3, 2.5f, 2.5f, ramp(pal::SKIN));
        rect(c, 6, 6, 10, 10, pal::BLUE);
        line(c, 7, 11, 5, 14, pal::DENIM), line(c, 9, 11, 11, 14, pal::DENIM);
        line(c, 6, 7, 4, 10, pal::BLUE), line(c, 10, 7, 12, 9, pal::BLUE);
        outline(c, pal::OUTLINE);
        return;
    }
    case 102: {  // swap: two arrows
        float a[] = {2, 5, 7, 1, 7, 3, 13, 3, 13, 7, 7, 7, 7, 9};
        float b[] = {14, 11, 9, 15, 9, 13, 3, 13, 3, 9, 9, 9, 9, 7};
        poly(c, a, 7, pal::WHITE), poly(c, b, 7, pal::YELLOW);
        outline(c, pal::OUTLINE);
        return;
    }
    case 104: bevel(c, 2, 5, 13, 13, ramp(pal::BROWN)); rect(c, 2, 2, 13, 5, ramp(pal::BROWN)[2]); rect(c, 7, 7, 8, 9, pal::YELLOW); outline(c, pal::OUTLINE); return;  // the car's boot
    case 111: rect(c, 7, 7, 13, 8, white); rect(c, 7, 7, 8, 13, white); return;  // a cursor corner, its angle on the cell's middle
    case 112: ellipse(c, 8, 8, 7, 7, alpha(white, 90)); return;             // touch stick base
    case 113: ball(c, 8, 8, 4, 4, ramp(grey(220))); return;                  // touch stick knob
    // The way out, two frames: an arrow pressing down onto a threshold. A
    // door's own mark stands unturned one cell above the door, on the door's
    // upper half, and the sample's street doors all face down: it points
    // out through the door. Beside the arrow that turns toward an open edge
    // it reads as the sign of the way out.
    case 114: case 115: {
        const float d = float(i - 114);
        float a[] = {6.5f, 1 + d, 9.5f, 1 + d, 9.5f, 6 + d, 13, 6 + d, 8, 11 + d, 3, 6 + d, 6.5f, 6 + d};
        poly(c, a, 7, pal::YELLOW);
        rect(c, 4, 13, 11, 14, pal::YELLOW);
        outline(c, pal::OUTLINE);
        return;
    }
    // The arrow of the mark near an open edge, two frames of one length (the
    // head swells and slims): it points up, the heading the marker turns it
    // from toward the edge.
    case 116: case 117: {
        const float k = float(i - 116);
        float a[] = {8, 1, 15 - k, 8, 10.5f, 8, 10.5f, 14, 5.5f, 14, 5.5f, 8, 1 + k, 8};
        poly(c, a, 7, pal::YELLOW);
        outline(c, pal::OUTLINE);
        return;
    }
    case 118: rect(c, 0, 7, 15, 8, white); return;                            // line
    case 152: { float t[] = {8, 2, 13, 12, 3, 12}; poly(c, t, 3, alpha(white, 200)); return; }  // the stick's knob wedge
    default: break;
    }
    if (i >= 160 && i <= 163) {  // the cursors' player markers, tinted with the player's colour: a pale tag with its number
        float a[] = {1, 1, 14, 1, 14, 10, 10, 10, 7.5f, 14, 5, 10, 1, 10};
        poly(c, a, 7, grey(240));
        rect(c, 1, 9, 14, 9, grey(190));
        outline(c, pal::OUTLINE);
        char n[2] = {char('1' + (i - 160)), 0};
        art_text(c, 5, 2, n, 1, pal::INK);
        return;
    }
    // the rest: sparks, embers and chips in a few shapes
    switch (i % 4) {
    case 0: line(c, 4, 8, 12, 8, white), line(c, 8, 4, 8, 12, white); break;
    case 1: soft(c, 8, 8, 5, 5, white, 220); break;
    case 2: rect(c, 6, 6, 9, 9, grey(200)); outline(c, grey(90)); break;
    default: ellipse(c, 8, 8, 2, 2, white); break;
    }
}

// ---- particles (32 px), gauges and the round backing

void gauge_dial(Image &c, RGBA face, bool fuel) {
    ball(c, 16, 16, 14, 14, ramp(rgb(60, 60, 66)));
    ellipse(c, 16, 16, 12, 12, face);
    for (int k = 0; k <= 8; k++) {
        float a = (-100.0f + k * 25.0f - 90.0f) * 3.14159f / 180.0f;
        line(c, int(16 + 9 * std::cos(a)), int(16 + 9 * std::sin(a)), int(16 + 11 * std::cos(a)), int(16 + 11 * std::sin(a)), k >= 7 && !fuel ? pal::RED : pal::INK);
    }
    if (fuel) rect(c, 8, 18, 9, 21, pal::RED), art_text(c, 20, 17, "F", 1, pal::INK);
    outline(c, pal::OUTLINE);
}

void particle32(Image &c, int i) {
    const RGBA white = rgb(255, 255, 255);
    switch (i) {
    case 0: bevel(c, 1, 1, 30, 30, ramp(rgb(200, 190, 160))); frame(c, 3, 3, 28, 28, rgb(150, 130, 100)); return;  // a card's backing
    case 3: for (int k = 0; k < 5; k++) soft(c, 10 + float(noise(k, 0, 3, 12)), 10 + float(noise(k, 1, 3, 12)), 9, 9, grey(235), 170); return;  // a puff
    case 4: soft(c, 16, 16, 15, 15, rgb(255, 190, 80), 255); soft(c, 16, 16, 8, 8, rgb(255, 250, 210), 255); return;  // a fireball
    case 7: frame(c, 4, 4, 27, 27, alpha(white, 160)); line(c, 10, 16, 22, 16, alpha(white, 160)); line(c, 16, 10, 16, 22, alpha(white, 160)); return;  // empty slot
    case 8: ball(c, 16, 16, 14.5f, 14.5f, ramp(grey(210))); ellipse(c, 16, 16, 12.5f, 12.5f, grey(235)); outline(c, grey(60)); return;  // round button backing (tinted)
    case 16: for (int y = 0; y < 32; y++) for (int x = 0; x < 32; x++) c.set(x, y, ((x + int(4 * std::sin(y * 0.4f))) % 8 < 2) ? rgb(140, 190, 230) : rgb(60, 110, 170)); return;  // water
    case 17: for (int y = 0; y < 32; y++) for (int x = 0; x < 32; x++) c.set(x, y, noise(x / 2, y / 2, 5, 5) == 0 ? rgb(250, 200, 80) : rgb(200, 70, 30)); return;  // lava
    case 18: for (int y = 0; y < 32; y++) for (int x = 0; x < 32; x++) if (noise(x, y, 9, 12) == 0) c.set(x, y, alpha(white, 200)); return;  // snow drift
    case 19: gauge_dial(c, rgb(230, 226, 210), false); return;  // speedometer
    case 21: gauge_dial(c, rgb(240, 220, 160), true); return;   // fuel gauge
    case 20: case 22: rect(c, 15, 6, 16, 16, pal::RED); ellipse(c, 16, 16, 2, 2, pal::INK); return;  // their needles
    case 24: {  // QUIT: a door with an arrow leaving it
        bevel(c, 6, 4, 19, 27, ramp(pal::WOOD));
        rect(c, 8, 6, 17, 25, rgb(40, 30, 28));
        float a[] = {12, 13, 20, 13, 20, 9, 28, 16, 20, 23, 20, 19, 12, 19};
        poly(c, a, 7, white);
        outline(c, pal::OUTLINE);
        return;
    }
    case 25: for (int y = 0; y < 32; y++) for (int x = 0; x < 32; x++) { int d = std::abs(x - 16); if (d <= y / 2) c.set(x, y, alpha(white, 200 - y * 5)); } return;  // a cone of light
    case 27: soft(c, 16, 26, 10, 4, rgb(0, 0, 0), 200); return;  // the stranger's shadow
    case 28: {  // the stranger: a hooded figure
        const Ramp cloak = ramp(rgb(90, 80, 100));
        ball(c, 16, 10, 6, 6, cloak);
        float b[] = {9, 14, 23, 14, 26, 30, 6, 30};
        poly(c, b, 4, cloak[1]);
        rect(c, 13, 9, 19, 12, rgb(30, 26, 34));
        c.set(14, 10, pal::YELLOW), c.set(18, 10, pal::YELLOW);
        outline(c, pal::OUTLINE);
        return;
    }
    default: break;
    }
    soft(c, 16, 16, 12 - float(i % 5), 12 - float(i % 5), white, 200);  // the rest: soft lights
}

// ---- icons (16 px)

void gear(Image &c) {
    const Ramp m = ramp(rgb(200, 204, 210));
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            float dx = x + 0.5f - 8, dy = y + 0.5f - 8, d = std::hypot(dx, dy), a = std::atan2(dy, dx);
            bool tooth = std::cos(a * 8) > 0.2f;
            if (d < (tooth ? 7.4f : 5.6f) && d > 2.2f) c.set(x, y, m[(dx + dy < -2) ? 3 : (dx + dy > 3) ? 0 : (dx + dy < 0 ? 2 : 1)]);
        }
    outline(c, pal::OUTLINE);
}

void icon(Image &c, int i) {
    const RGBA white = pal::WHITE;
    switch (i) {
    case 0: gear(c); return;  // settings
    case 1: ball(c, 8, 8, 6, 6, ramp(pal::BLUE)); rect(c, 7, 4, 8, 8, white); rect(c, 7, 10, 8, 11, white); break;  // a note
    case 2:
    case 45: thick_line(c, 3, 8, 6.5f, 12, 2.4f, pal::GREEN), thick_line(c, 6.5f, 12, 13, 3, 2.4f, pal::GREEN); break;  // yes
    case 3: thick_line(c, 3, 3, 13, 13, 2.4f, pal::RED), thick_line(c, 13, 3, 3, 13, 2.4f, pal::RED); break;  // no
    case 4: { float a[] = {2, 8, 8, 2, 8, 5, 14, 5, 14, 11, 8, 11, 8, 14}; poly(c, a, 7, white); break; }  // back
    case 5: { float a[] = {14, 8, 8, 2, 8, 5, 2, 5, 2, 11, 8, 11, 8, 14}; poly(c, a, 7, white); break; }  // on
    case 6: bevel(c, 2, 5, 13, 13, ramp(pal::YELLOW)); rect(c, 2, 3, 7, 5, ramp(pal::YELLOW)[2]); break;  // load: a folder
    case 7: bevel(c, 2, 2, 13, 13, ramp(pal::BLUE)); rect(c, 5, 2, 10, 6, white); rect(c, 4, 9, 11, 13, ramp(pal::BLUE)[0]); break;  // save: a disk
    case 8: ball(c, 8, 8, 6, 6, ramp(pal::YELLOW)); c.set(6, 6, pal::INK), c.set(10, 6, pal::INK); line(c, 5, 10, 11, 10, pal::INK); break;
    case 9: rect(c, 3, 7, 12, 8, white); rect(c, 7, 3, 8, 12, white); break;  // add
    case 10: bevel(c, 2, 2, 13, 13, ramp(white)); for (int k = 0; k < 5; k++) ellipse(c, k == 4 ? 8 : 5 + (k % 2) * 6.0f, k == 4 ? 8 : 5 + (k / 2) * 6.0f, 1.2f, 1.2f, pal::INK); break;  // random: a die
    case 11: ball(c, 8, 5, 3, 3, ramp(pal::SKIN)); rect(c, 4, 9, 11, 14, pal::BLUE); break;  // a person
    case 12: ball(c, 8, 9, 5, 5, ramp(pal::ZSKIN)); rect(c, 6, 8, 6, 9, pal::INK); rect(c, 10, 8, 10, 9, pal::INK); rect(c, 6, 12, 10, 12, pal::DARKBLOOD); break;  // a zombie
    case 13: bevel(c, 2, 5, 13, 12, ramp(pal::RED)); ellipse(c, 5, 13, 2, 2, pal::INK); ellipse(c, 11, 13, 2, 2, pal::INK); break;  // a car
    case 14: { float h[] = {8, 14, 2, 7, 4, 3, 8, 5, 12, 3, 14, 7}; poly(c, h, 6, pal::RED); break; }  // a heart
    case 15: ellipse(c, 8, 8, 5, 5, white); break;  // a plain mark
    case 16: { float a[] = {4, 2, 14, 8, 4, 14}; poly(c, a, 3, pal::GREEN); break; }  // start
    case 17: rect(c, 3, 3, 5, 13, white); rect(c, 9, 3, 11, 13, white); break;  // later: pause
    case 18: ellipse(c, 8, 8, 6, 6, pal::YELLOW); break;
    case 19:
    case 39: bevel(c, 3, 7, 12, 13, ramp(pal::YELLOW)); frame(c, 5, 2, 10, 7, pal::METAL); break;  // a lock
    case 20: bevel(c, 1, 5, 14, 12, ramp(grey(80))); rect(c, 3, 8, 6, 8, white); rect(c, 4, 7, 4, 9, white); ellipse(c, 11, 7, 1, 1, pal::RED); ellipse(c, 12, 10, 1, 1, pal::GREEN); break;  // a pad
    case 21: { float a[] = {4, 7, 10, 7, 10, 3, 15, 8, 10, 13, 10, 9, 4, 9}; poly(c, a, 7, white); break; }  // a choice arrow
    case 22: bevel(c, 3, 3, 12, 12, ramp(pal::GREEN)); break;
    case 23: ball(c, 8, 8, 6, 6, ramp(pal::PURPLE)); break;
    case 24: rect(c, 7, 2, 8, 10, pal::YELLOW); rect(c, 7, 12, 8, 13, pal::YELLOW); break;  // alert
    case 25: bevel(c, 3, 4, 12, 12, ramp(pal::KHAKI)); rect(c, 3, 7, 12, 7, pal::BROWN); break;  // a box
    case 27: bevel(c, 3, 5, 12, 14, ramp(pal::METAL)); for (int x = 5; x <= 10; x += 2) rect(c, x, 7, x, 12, ramp(pal::METAL)[0]); break;  // the bin
    case 28: bevel(c, 2, 2, 13, 4, ramp(pal::METAL)); rect(c, 7, 1, 8, 1, pal::METAL); break;  // its lid
    case 30: case 31: ellipse(c, 8, 8, i == 30 ? 5.0f : 3.5f, i == 30 ? 5.0f : 3.5f, pal::YELLOW); break;  // waiting
    default: {
        static const RGBA cols[6] = {pal::RED, pal::BLUE, pal::GREEN, pal::YELLOW, pal::PURPLE, pal::ORANGE};
        ball(c, 8, 8, 5, 5, ramp(cols[i % 6]));
        break;
    }
    }
    outline(c, pal::OUTLINE);
}

// ---- event cards: small pictures of what happens on the road

void card(Image &c, int i) {
    const int W = c.w, H = c.h;
    static const RGBA skies[4] = {rgb(120, 170, 210), rgb(220, 150, 100), rgb(70, 80, 120), rgb(150, 160, 170)};
    RGBA sky = skies[i % 4];
    for (int y = 0; y < H; y++) rect(c, 0, y, W - 1, y, mix(sky, rgb(240, 230, 210), y * 150 / H));
    const Ramp ground = ramp(i % 3 == 0 ? pal::GRASS : pal::DIRT);
    rect(c, 0, 30, W - 1, H - 1, ground[1]);
    rect(c, 0, 30, W - 1, 30, ground[2]);
    rect(c, 0, 36, W - 1, 41, pal::ASPHALT);
    for (int x = 2; x < W; x += 10) rect(c, x, 38, x + 4, 38, pal::YELLOW);
    auto building = [&](int x0, int w, int h, RGBA wall, RGBA roof) {
        bevel(c, x0, 30 - h, x0 + w, 30, ramp(wall));
        rect(c, x0 - 1, 30 - h - 2, x0 + w + 1, 30 - h, roof);
        for (int x = x0 + 2; x < x0 + w - 2; x += 5) rect(c, x, 30 - h + 3, x + 2, 30 - h + 5, pal::GLASS);
    };
    auto person = [&](int x, RGBA shirt, bool dead) {
        ball(c, float(x), 23, 2, 2, ramp(dead ? pal::ZSKIN : pal::SKIN));
        rect(c, x - 1, 25, x + 1, 29, shirt);
        if (dead) c.set(x - 2, 26, pal::ZSKIN), c.set(x + 2, 26, pal::ZSKIN);
    };
    switch (i % 16) {
    case 0: building(20, 34, 16, pal::CREAM, pal::RED); art_text(c, 26, 15, "SHOP", 1, pal::RED); break;
    case 1: building(10, 22, 10, pal::WHITE, pal::RED); rect(c, 40, 20, 62, 22, pal::RED); rect(c, 44, 22, 45, 30, pal::METAL); rect(c, 56, 22, 57, 30, pal::METAL); break;  // a gas station
    case 2: for (int k = 0; k < 5; k++) person(18 + k * 10, pal::ZSKIN2, true); break;  // the dead on the road
    case 3: person(30, pal::BLUE, false), person(38, pal::RED, false), person(46, pal::YELLOW, false); break;  // survivors
    case 4: bevel(c, 24, 28, 54, 36, ramp(rgb(110, 70, 50))); ellipse(c, 40, 24, 8, 5, alpha(pal::SMOKE, 180)); break;  // a wreck
    case 5: rect(c, 0, 28, W - 1, 31, pal::BROWN); for (int x = 4; x < W; x += 8) rect(c, x, 31, x + 1, 40, pal::BROWN); break;  // a bridge
    case 6: { float t[] = {30, 30, 40, 16, 50, 30}; poly(c, t, 3, pal::OLIVE); soft(c, 60, 28, 4, 3, pal::FLAME, 255); break; }  // a camp
    case 7: building(16, 24, 14, rgb(170, 50, 40), rgb(90, 60, 50)); bevel(c, 50, 10, 57, 30, ramp(pal::METAL)); break;  // a farm
    case 8: building(14, 50, 20, pal::WHITE, pal::CONCRETE); rect(c, 37, 14, 40, 21, pal::RED); rect(c, 35, 16, 42, 19, pal::RED); break;  // a hospital
    case 9: building(18, 40, 14, pal::NAVY, pal::INK); rect(c, 34, 12, 42, 14, pal::BLUE); break;  // police
    case 10: building(26, 24, 16, pal::CREAM, pal::BROWN); rect(c, 36, 4, 39, 14, pal::CREAM); rect(c, 37, 0, 38, 4, pal::INK); break;  // a church
    case 11: building(8, 60, 10, pal::PINK, pal::TEAL); art_text(c, 24, 4, "MOTEL", 1, pal::RED); break;
    case 12: rect(c, 0, 32, W - 1, 34, rgb(150, 140, 110)); for (int x = 6; x < W; x += 14) bevel(c, x, 24, x + 8, 32, ramp(pal::OLIVE)); break;  // a checkpoint
    case 13: rect(c, 0, 30, W - 1, H - 1, rgb(70, 120, 170)); for (int x = 0; x < W; x += 6) c.set(x, 34 + x % 5, pal::WHITE); break;  // a river
    case 14: person(30, pal::INK, false), person(50, pal::INK, false); rect(c, 33, 24, 40, 25, pal::METAL); break;  // bandits
    default: for (int k = 0; k < 30; k++) line(c, noise(k, 0, 2, W), noise(k, 1, 2, 30), noise(k, 0, 2, W) - 3, noise(k, 1, 2, 30) + 6, alpha(pal::WHITE, 160)); break;  // a storm
    }
    frame(c, 0, 0, W - 1, H - 1, pal::OUTLINE);
    frame(c, 1, 1, W - 2, H - 2, rgb(230, 220, 190));
}

// ---- the intro's props

void rocket(Image &c, int frame) {
    const Ramp b = ramp(rgb(220, 220, 226));
    float body[] = {4, 12, 22, 12, 30, 16, 22, 20, 4, 20};
    poly(c, body, 5, b[1]);
    rect(c, 4, 12, 22, 13, b[3]);
    float fin1[] = {4, 12, 10, 12, 2, 6};
    float fin2[] = {4, 20, 10, 20, 2, 26};
    poly(c, fin1, 3, pal::RED), poly(c, fin2, 3, pal::RED);
    ellipse(c, 18, 16, 2, 2, pal::GLASS);
    outline(c, pal::OUTLINE);
    soft(c, 2, 16, 3 + float(frame % 2) * 1.5f, 3, pal::FLAME, 255);
}

void gnome(Image &c, int frame) {
    const Ramp hat = ramp(pal::RED), coat = ramp(pal::BLUE), beard = ramp(pal::WHITE);
    float h[] = {32, 4, 42, 26, 22, 26};
    poly(c, h, 3, hat[1]);
    ball(c, 32, 30, 8, 6, ramp(pal::SKIN));
    ball(c, 32, 38, 8, 8, beard);
    bevel(c, 22, 42, 42, 58, coat);
    rect(c, 24, 58, 30, 61, pal::BROWN), rect(c, 34, 58, 40, 61, pal::BROWN);
    c.set(29, 29, pal::INK), c.set(35, 29, pal::INK);
    if (frame) rect(c, 42, 40, 50, 44, ramp(pal::SKIN)[1]);  // waving
    outline(c, pal::OUTLINE);
}

void bone_bit(Image &c, int k) {
    const Ramp b = ramp(pal::BONE);
    switch (k) {
    case 0: ball(c, 24, 22, 12, 12, b); rect(c, 17, 20, 21, 24, pal::INK); rect(c, 27, 20, 31, 24, pal::INK); rect(c, 20, 32, 28, 35, b[1]); break;  // skull
    case 1: for (int y = 12; y <= 34; y += 5) ellipse(c, 24, float(y), 12 - std::abs(y - 22) / 3.0f, 2, b[1]); rect(c, 23, 10, 25, 38, b[2]); break;  // ribs
    case 2: ball(c, 24, 24, 12, 8, b); ellipse(c, 18, 24, 3, 3, CLEAR); ellipse(c, 30, 24, 3, 3, CLEAR); break;  // pelvis
    case 3: case 4: thick_line(c, 10, 38, 38, 10, k == 3 ? 4.0f : 5.0f, b[1]); ball(c, 10, 38, 4, 4, b); ball(c, 38, 10, 4, 4, b); break;  // arm, leg bones
    case 5: ball(c, 24, 28, 6, 5, b); for (int f = 0; f < 4; f++) thick_line(c, 19 + f * 3.0f, 26, 17 + f * 4.0f, 12, 2, b[2]); break;  // a hand
    default: for (int y = 8; y <= 40; y += 6) ball(c, 24, float(y), 4, 2.5f, b); break;  // spine
    }
    outline(c, pal::OUTLINE);
}

// ---- logos

// Big letters built from the font's pixels: lit from above across their whole
// height, a rim of light on the top-left edges, a dark drop shadow.
void block_text(Image &img, int x0, int y0, const char *text, int k, const Ramp &r) {
    Image layer(img.w, img.h);
    art_text(layer, x0, y0, text, k, r[1]);
    Image shadow(img.w, img.h);
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++)
            if (layer.solid(x, y)) shadow.set(x + k / 2 + 1, y + k / 2 + 1, rgb(20, 10, 12, 230));
    blit(img, shadow, 0, 0);
    const int h = 8 * k;
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            if (!layer.solid(x, y)) continue;
            int band = (y - y0) * 4 / h;
            RGBA c = band <= 0 ? r[3] : band == 1 ? r[2] : band == 2 ? r[1] : mix(r[1], r[0], 160);
            if (!layer.solid(x - 1, y) || !layer.solid(x, y - 1)) c = mix(c, r[3], 160);
            if (!layer.solid(x + 1, y) || !layer.solid(x, y + 1)) c = r[0];
            layer.at(x, y) = c;
        }
    outline(layer, pal::OUTLINE);
    blit(img, layer, 0, 0);
}

void title_logo(Image &img) {
    const int k = 6, w = art_text_width("KV2T", k), x0 = (img.w - w) / 2, y0 = 1;
    block_text(img, x0, y0, "KV2T", k, ramp(rgb(196, 40, 34)));
    // blood running from the letters' lower edges
    int drips = 0;
    for (int x = x0 + 3; x < x0 + w && drips < 9; x += 5 + noise(x, 0, 11, 9)) {
        int bottom = -1;
        for (int y = img.h - 1; y >= 0; y--)
            if (img.get(x, y).a == 255 && img.get(x, y).r > 100) { bottom = y; break; }
        if (bottom < 0 || bottom > img.h - 8) continue;
        int len = 2 + noise(x, 1, 11, 6);
        rect(img, x, bottom + 1, x, bottom + len, pal::BLOOD);
        ellipse(img, x + 0.5f, bottom + len + 1.5f, 1.2f, 1.5f, pal::BLOOD);
        img.set(x, bottom + len + 1, rgb(220, 90, 80));
        drips++;
    }
    // a dead hand rising beside the name
    Image h(16, 16);
    hand(h, pal::ZSKIN);
    blit(img, h, x0 + w + 4, img.h - 18);
}

}  // namespace

void art_set_font(const std::vector<std::string> *rows) { font_rows = rows; }

int art_text_width(const char *text, int k) { return int(std::strlen(text)) * 6 * k; }

int art_text(Image &img, int x0, int y0, const char *text, int k, RGBA colour) {
    int n = int(std::strlen(text));
    for (int i = 0; font_rows && i < n; i++) {
        const auto &g = font_rows[uint8_t(text[i])];
        for (int y = 0; y < 8 * k; y++)
            for (int x = 0; x < 6 * k; x++)
                if (g[size_t(y / k)][size_t(x / k)] == '#') img.set(x0 + i * 6 * k + x, y0 + y, colour);
    }
    return n * 6 * k;
}

bool art_things_whole(int sheet, Image &img) {
    if (sheet == GFX_TITLE) {
        title_logo(img);
        return true;
    }
    if (sheet == GFX_QUELBRISK) {
        for (int y = 0; y < img.h; y++) rect(img, 0, y, img.w - 1, y, mix(rgb(40, 40, 70), rgb(20, 20, 36), y * 256 / img.h));
        block_text(img, 120 - art_text_width("QUELBRISK", 3) / 2, 20, "QUELBRISK", 3, ramp(rgb(230, 200, 90)));
        return true;
    }
    return false;
}

bool art_things_cell(int sheet, int i, Image &c) {
    switch (sheet) {
    case GFX_WEAPONS: weapon(c, i, false); return true;
    case GFX_WEAPONS16: weapon(c, i, true); return true;
    case GFX_LOOT16: loot(c, i); return true;
    case GFX_SPECIAL16:
    case GFX_SPECIAL32:
    case GFX_SPECIAL48:
    case GFX_SPECIAL64:
    case GFX_SPECIAL96: special_object(c, i); return true;
    case GFX_PARTICLES: particle(c, i); return true;
    case GFX_PARTICLES32: particle32(c, i); return true;
    case GFX_ICONS16: icon(c, i); return true;
    case GFX_EVENTCARDS: card(c, i); return true;
    case GFX_INTRO: rocket(c, i); return true;
    case GFX_GNOMES: gnome(c, i); return true;
    case GFX_SKELETONBITS: bone_bit(c, i); return true;
    default: return false;
    }
}
