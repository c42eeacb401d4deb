// People, the dead, skeletons and pets. Paper-doll parts share one 24-pixel
// frame: the head sits in rows 2..12, the torso in 12..17 and the legs in
// 17..22, centred on column 12, so parts drawn at one spot stack into a
// figure. Heads, hair and beards are greys: the game multiplies them by the
// skin and hair colours.
#include "tools/sheetgen/art.h"
#include "src/graphics_sheets.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a sheet and cell number into a picture of a person, a zombie, a skeleton or a pet.
// art_people_cell() splits the cell number into a look and a view, then calls the painter for that
// sheet. Painters hold no state between calls: looks come from fixed tables, and variation comes
// from noise seeded by the style. Shapes are laid down first, then recoloured, then outlined, so
// the order of calls inside a painter decides what stays visible. legs() and torso() draw no
// outline themselves; body() and special() add it once the parts are in place.
const RGBA G_OUT = grey(52);  // the outline of tinted parts: darkens to the tint

// ---- heads (greys)

void head(Image &c, int style, bool back, bool female) {
    const Ramp skin = grey_ramp(206);
    // The width cycles through three sizes: style 7 gives 4.6 + 0.3 = 4.9 for a man and 4.6 for a
    // woman. The ears below are placed from rx, so they follow the width.
    float rx = 4.6f + (style % 3) * 0.3f - (female ? 0.3f : 0.0f), ry = 4.9f;
    ball(c, 12, 7.5f, rx, ry, skin);
    if (style % 4 == 1 && !female) rect(c, 10, 11, 14, 12, skin[1]);  // a square jaw
    ellipse(c, 12 - rx, 8, 1.2f, 1.5f, skin[1]);                     // ears
    ellipse(c, 12 + rx, 8, 1.2f, 1.5f, skin[0]);
    rect(c, 11, 12, 13, 13, skin[0]);  // neck
    if (!back) {
        RGBA eye = grey(40);
        c.set(10, 8, eye), c.set(14, 8, eye);
        if (style % 2 == 0) c.set(10, 7, skin[0]), c.set(14, 7, skin[0]);  // brows
        if (female) c.set(9, 7, eye), c.set(15, 7, eye);
        c.set(12, 9, skin[0]), c.set(12, 10, skin[0]);
        RGBA mouth = female ? grey(120) : grey(110);
        rect(c, 11, 11, 13, 11, mouth);
        if (style >= 6) c.set(9, 10, skin[2]), c.set(15, 10, skin[2]);  // cheeks
    } else {
        rect(c, 9, 11, 15, 12, skin[0]);
    }
    if (style == 8 || style == 9) {  // the extras: a scar, a bandage
        if (style == 8) line(c, 9, 5, 11, 10, grey(120));
        else rect(c, 7, 4, 17, 5, grey(250));
    }
    outline(c, G_OUT);
}

// ---- hair (greys)

bool in_head(float x, float y, float grow) {
    // Adding 0.5 tests the pixel's centre against an ellipse around (12, 7.5). With grow 0, row 7
    // runs from column 7 (u = -4.5 / 4.9, inside) to column 16; column 6 gives -5.5 / 4.9 and
    // falls outside.
    float u = (x + 0.5f - 12) / (4.9f + grow), v = (y + 0.5f - 7.5f) / (5.2f + grow);
    return u * u + v * v <= 1;
}

// The switch turns a style into a few settings, one pass over the cell decides which pixels are
// hair, and a second pass shades them. In the first pass later tests override earlier ones, so
// their order matters.
void hair(Image &c, int style, bool back, bool female) {
    const Ramp h = grey_ramp(176);
    int line_y = back ? 13 : 6;    // how far down the head it covers
    int hang = 0, top = 0;         // long hair below the chin; height above the scalp
    bool sides = true, spiky = false, bun = false, strip = false, ring = false, curly = false;
    // Women's styles are shifted by ten to share the switch, so female style 3 is case 13 and
    // female style 9 reaches the default. Male styles must stay within 0..9, or they would run
    // into the women's cases.
    switch (female ? style + 10 : style) {
    case 0: break;                                 // short crop
    case 1: line_y = back ? 13 : 5; top = 1; break;  // side part
    case 2: spiky = true; top = 1; break;
    case 3: strip = true; sides = false; top = 2; break;  // mohawk
    case 4: hang = 16; break;                      // long
    case 5: curly = true; top = 2; break;           // afro
    case 6: ring = true; break;                    // bald on top
    case 7: bun = true; break;                     // tied back
    case 8: top = 1; spiky = true; hang = 13; break;  // extras
    case 9: curly = true; hang = 15; break;
    case 10: hang = 13; break;                     // bob
    case 11: hang = 21; break;                     // long, over the back
    case 12: bun = true; hang = 0; break;          // bun
    case 13: hang = 19; strip = false; top = 1; break;  // ponytail
    case 14: line_y = back ? 13 : 5; break;        // pixie
    case 15: curly = true; hang = 16; top = 2; break;
    case 16: hang = 20; curly = true; break;        // long curls
    case 17: hang = 17; line_y = back ? 13 : 7; break;  // side-swept
    case 18: hang = 21; top = 2; break;            // extras
    default: curly = true; top = 3; hang = 14; break;
    }
    // Height above the scalp comes from swelling the head's ellipse, which widens the hair too.
    // With top 0 the radii are 5.5 by 5.8 and hair starts at row 2; with top 3 they are 7.0 by 7.3
    // and it starts at row 0.
    float grow = 0.6f + top * 0.5f;
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 24; x++) {
            bool on = false;
            if (in_head(float(x), float(y), grow)) {
                if (y <= line_y) on = true;
                if (sides && !back && y <= 8 && (x <= 7 || x >= 17)) on = true;  // over the ears, clear of the face
            }
            // This assigns rather than adds, so the strip replaces the cap of hair found above:
            // columns 11..13 from the front, 10..14 from behind.
            if (strip) on = in_head(float(x), float(y), grow) && std::abs(x - 12) <= 1 + (back ? 1 : 0) && y <= (back ? 12 : 7);
            if (ring && y < 5) on = back ? on : false;
            // Has to follow the line above, which clears everything over row 5 at the front; the
            // fringe at the sides starts at row 4 and would lose that row otherwise.
            if (ring && !back && in_head(float(x), float(y), grow) && y >= 4 && y <= 9 && (x <= 8 || x >= 16)) on = true;
            // Rows 0..3 are already filled here, so this only cuts diagonal gaps: in row 3, column
            // 12 goes (15 divides by 3) and column 11 stays.
            if (spiky && y < 4 && in_head(float(x), float(y), grow)) on = (x + y) % 3 != 0;
            // Curls reach one pixel beyond the ellipse and one row below line_y. Holes are cut
            // only from row 4 down, which keeps the crown full.
            if (curly && in_head(float(x), float(y), grow + 1) && y <= line_y + 1) on = noise(x, y, 7, 5) != 0 || y < 4;
            // A hang of 0 means no long hair. The hang starts below line_y, so a hang of 13 shows
            // at the front in rows 7..13 but adds nothing from behind, where line_y is 13 already.
            if (hang && y > line_y && y <= hang) {
                // long hair frames the face at the front, hangs in one sheet at the back
                bool side = x >= 6 && x <= 18 && (back || x <= 8 || x >= 16);
                // This tests the style as passed in, not the shifted one, so it means case 13.
                // From the front side becomes false and no tail is drawn.
                if (style == 3 && female) side = back && std::abs(x - 12) <= 1;  // the ponytail hangs alone
                // The division is in whole numbers, so the sheet at the back narrows in steps: 6
                // columns either side of the middle down to row 13, 5 from row 14, and 4 from row
                // 18 to row 21.
                if (side && y > 10) side = (back ? std::abs(x - 12) <= 6 - (y - 10) / 4 : true);
                on = on || side;
            }
            if (on) c.set(x, y, h[1]);
        }
    // The bun sits on the crown from the front and in the middle of the head from behind. It is
    // drawn before the shading pass so that it gets strands as well.
    if (bun) ball(c, 12, back ? 9 : 2.5f, 2.6f, 2.4f, h);
    // strands: darker streaks and a lit crown
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 24; x++) {
            // Only pixels that are already hair are recoloured, so shading can't change the shape.
            if (!c.solid(x, y)) continue;
            // Halving x gives both columns of a pair the same value, which makes streaks two
            // pixels wide. The seed takes in the style, so styles are streaked differently, while
            // front and back use the same pattern.
            int n = noise(x / 2, y, 31 + style, 6);
            if (n == 0) c.at(x, y) = h[0];
            else if (y < 4 && x < 13 && n < 3) c.at(x, y) = h[2];
            else if (x + y < 14 && n == 5) c.at(x, y) = h[3];
        }
    outline(c, grey(40));
}

// ---- beards (greys)

void beard(Image &c, int style, bool back) {
    const Ramp h = grey_ramp(160);
    // The style is ignored from behind: every beard gives the same two side pieces, and the early
    // return skips the switch.
    if (back) {  // only the sides show from behind
        rect(c, 7, 9, 8, 11, h[1]);
        rect(c, 16, 9, 17, 11, h[1]);
        outline(c, grey(40));
        return;
    }
    switch (style) {
    // The odd sums make a checkerboard: columns 9, 11, 13 and 15 in rows 10 and 12, columns 10, 12
    // and 14 in row 11, so 11 pixels in all.
    case 0: grain(c, 0, 0, 0, 0, h, 0, 0); for (int x = 9; x <= 15; x++) for (int y = 10; y <= 12; y++) if ((x + y) % 2) c.set(x, y, h[0]); break;  // stubble
    // The gap has to be cut after the ellipse, which would fill it again.
    case 1: ellipse(c, 12, 11, 4.5f, 2.8f, h[1]); rect(c, 11, 10, 13, 10, CLEAR); break;  // full
    case 2: rect(c, 11, 11, 13, 13, h[1]); break;     // goatee
    case 3: rect(c, 10, 10, 14, 10, h[1]); break;     // moustache
    case 4: rect(c, 7, 7, 8, 11, h[1]); rect(c, 16, 7, 17, 11, h[1]); break;  // chops
    case 5: ellipse(c, 12, 12.5f, 4.5f, 4.0f, h[1]); rect(c, 11, 10, 13, 10, CLEAR); break;  // long
    case 6: rect(c, 9, 10, 15, 10, h[1]); c.set(8, 11, h[1]); c.set(16, 11, h[1]); break;  // handlebar
    case 7: rect(c, 8, 10, 8, 12, h[1]); rect(c, 16, 10, 16, 12, h[1]); rect(c, 9, 12, 15, 12, h[1]); break;
    case 8: ellipse(c, 12, 13, 3.5f, 4.5f, h[1]); break;  // extras: a wizard's beard, a braid
    default: rect(c, 11, 11, 13, 17, h[1]); break;
    }
    grain(c, 0, 0, 23, 23, h, 11 + uint32_t(style), 25);
    outline(c, grey(40));
}

// ---- glasses and hats (in colour)

void glasses(Image &c, int style, bool back) {
    RGBA f = style == 3 ? pal::RED : style == 4 ? pal::OLIVE : style == 8 ? pal::YELLOW : pal::INK;
    if (back) {
        c.set(7, 8, f), c.set(17, 8, f);
        // Only these three styles go round the head; the others show just the ends of their arms
        // from behind.
        if (style == 4 || style == 5 || style == 9) rect(c, 7, 7, 17, 7, f);  // a strap
        return;
    }
    RGBA lens = style == 2 ? rgb(30, 30, 40) : style == 4 ? rgb(150, 200, 160) : alpha(pal::GLASS, 200);
    switch (style) {
    case 5: ellipse(c, 10, 8, 1.8f, 1.6f, pal::INK); line(c, 8, 6, 17, 7, pal::INK); break;  // eyepatch
    case 6: frame(c, 13, 7, 15, 9, pal::YELLOW); c.set(14, 8, lens); line(c, 15, 9, 16, 12, pal::YELLOW); break;  // monocle
    case 7: rect(c, 8, 7, 16, 8, rgb(200, 60, 60)); break;  // visor
    default:
        // One pass for each eye, starting at column 8 and then at 13. The rectangular frames cover
        // 8..11 and 13..16, which leaves column 12 for the bridge drawn after the loop.
        for (int e = 0; e < 2; e++) {
            int x0 = e ? 13 : 8;
            if (style == 0 || style == 9) {
                ellipse(c, x0 + 1.5f, 8, 2.0f, 1.8f, f);
                ellipse(c, x0 + 1.5f, 8, 1.0f, 0.9f, lens);
            } else {
                rect(c, x0, 7, x0 + 3, 9, f);
                rect(c, x0 + 1, 8, x0 + 2, 8, lens);
                if (style == 2 || style == 4) rect(c, x0, 7, x0 + 3, 9, lens), frame(c, x0, 7, x0 + 3, 9, f);
            }
        }
        c.set(11, 8, f), c.set(12, 8, f);
        // The arms sit one column outside the lenses, at the same two pixels that the view from
        // behind marks, so the two views line up.
        c.set(7, 8, f), c.set(17, 8, f);
    }
}

void hat(Image &c, int style, bool back) {
    static const RGBA colours[10] = {pal::RED, pal::NAVY, pal::BROWN, pal::YELLOW, pal::OLIVE,
                                     pal::INK, pal::BLUE, pal::NAVY, pal::YELLOW, pal::WHITE};
    // The remainder keeps the lookup inside the table for styles past 9. The switch does not wrap:
    // style 11 would take colour 1 but the default shape.
    const Ramp r = ramp(colours[style % 10]);
    switch (style) {
    case 0:  // cap with a brim
        ball(c, 12, 4, 5.2f, 3.5f, r);
        rect(c, 6, 5, 18, 6, r[0]);
        // The brim is drawn only from the front; from behind the cap ends at the band in rows 5
        // and 6.
        if (!back) ellipse(c, 12, 6.5f, 5.5f, 1.4f, r[1]), rect(c, 7, 6, 17, 6, r[0]);
        break;
    case 1:  // beanie
        ball(c, 12, 4, 5.4f, 4.0f, r);
        rect(c, 6, 5, 18, 6, r[2]);
        ball(c, 12, 0.8f, 1.4f, 1.2f, ramp(pal::WHITE));
        break;
    case 2:  // wide-brimmed hat
        ellipse(c, 12, 4.5f, 9.5f, 1.8f, r[0]);
        ball(c, 12, 2.5f, 4.6f, 3.0f, r);
        rect(c, 7, 3, 17, 3, rgb(60, 40, 30));
        break;
    case 3:  // hard hat
        ball(c, 12, 4, 5.6f, 4.2f, r);
        rect(c, 5, 6, 19, 6, r[0]);
        rect(c, 11, 0, 13, 5, r[2]);
        break;
    case 4:  // army helmet
        ball(c, 12, 4.5f, 6.0f, 4.6f, r);
        grain(c, 0, 0, 23, 8, r, 5, 30);
        break;
    case 5:  // top hat
        rect(c, 8, 0, 16, 4, r[1]);
        rect(c, 8, 0, 9, 4, r[2]);
        rect(c, 6, 5, 18, 5, r[0]);
        rect(c, 8, 3, 16, 3, pal::RED);
        break;
    case 6:  // bandana
        ball(c, 12, 4.5f, 5.3f, 3.5f, r);
        for (int x = 7; x <= 17; x += 3) c.set(x, 4, pal::WHITE);
        // The knot hangs below the band, so it is shown only from behind, where no face is in the
        // way.
        if (back) rect(c, 11, 7, 13, 10, r[0]);
        break;
    case 7:  // police cap
        rect(c, 7, 1, 17, 4, r[1]);
        rect(c, 6, 5, 18, 5, pal::INK);
        if (!back) c.set(12, 3, pal::YELLOW), c.set(12, 2, pal::YELLOW);
        break;
    case 8:  // crown (an extra)
        rect(c, 7, 2, 17, 5, r[1]);
        // Steps of five from column 7 give three points, at columns 7, 12 and 17.
        for (int x = 7; x <= 17; x += 5) rect(c, x, 0, x, 2, r[2]);
        c.set(12, 4, pal::RED);
        break;
    default:  // chef's hat (an extra)
        ball(c, 12, 1.5f, 5.0f, 2.5f, r);
        rect(c, 8, 2, 16, 5, r[1]);
        break;
    }
    outline(c, pal::OUTLINE);
}

// ---- bodies

struct Outfit {
    RGBA shirt, trousers, shoes;
    bool skirt, stripes;
};

// Gives back a copy of the table's entry, so a caller can change its outfit without touching the
// table.
Outfit outfit(int row, bool female) {
    static const Outfit men[5] = {
        {rgb(214, 210, 196), pal::DENIM, pal::BROWN, false, false},   // tee and jeans
        {rgb(180, 60, 50), pal::KHAKI, pal::INK, false, false},       // red shirt, khakis
        {rgb(64, 110, 70), rgb(70, 64, 60), pal::INK, false, true},   // striped green sweater
        {rgb(70, 90, 150), rgb(50, 54, 70), pal::BROWN, false, false},  // blue jacket
        {rgb(220, 150, 40), pal::NAVY, pal::WHITE, false, false},     // hi-vis (extra)
    };
    static const Outfit women[5] = {
        {rgb(200, 90, 130), pal::DENIM, pal::WHITE, false, false},
        {rgb(90, 140, 170), rgb(70, 80, 110), pal::INK, true, false},
        {rgb(230, 200, 110), rgb(110, 60, 50), pal::BROWN, false, true},
        {rgb(120, 80, 150), rgb(40, 40, 50), pal::INK, true, false},
        {rgb(60, 150, 130), pal::KHAKI, pal::BROWN, false, false},
    };
    // The row is clamped instead of checked: -1 gives row 0 and 7 gives row 4. Row 4 holds the
    // extra outfit, which the extra body sheets ask for directly.
    return (female ? women : men)[row < 0 ? 0 : row > 4 ? 4 : row];
}

// Draws two legs from row 17 down, each with a one-row shoe, and a skirt over them if asked.
// narrow takes the outer column off each leg: with 1 they cover columns 10..11 and 13..14 instead
// of 9..11 and 13..15.
void legs(Image &c, int phase, RGBA trousers, RGBA shoes, bool skirt, int narrow) {
    const Ramp t = ramp(trousers), s = ramp(shoes);
    // phase 0 stands, 1 and 2 step with one leg or the other
    for (int side = 0; side < 2; side++) {
        int x0 = side ? 13 : 9 + narrow;
        // The stepping leg is one row shorter, so its shoe lands on row 21 instead of 22 and the
        // foot looks lifted.
        int len = 5 - ((phase == 1 && side == 0) || (phase == 2 && side == 1) ? 1 : 0);
        // Phase 1 moves the legs apart and phase 2 moves them together. In phase 1 the left leg
        // takes columns 8..10 and the right 14..16; in phase 2 they take 10..12 and 12..14, and
        // the right one, drawn last, covers column 12.
        int dx = phase == 0 ? 0 : (phase == 1) == (side == 0) ? -1 : 1;
        rect(c, x0 + dx, 17, x0 + dx + 2 - narrow, 17 + len - 1, side ? t[0] : t[1]);
        rect(c, x0 + dx, 17 + len, x0 + dx + 2 - narrow, 17 + len, s[1]);
    }
    // The skirt has to come after the legs, as it hides their upper part down to about row 20.
    if (skirt) {
        float xy[] = {8, 16, 16, 16, 17.5f, 20, 6.5f, 20};
        poly(c, xy, 4, t[1]);
        rect(c, 7, 19, 17, 19, t[0]);
    }
}

// Everything is measured from column 12 by w: the trunk fills the columns inside it and the arms
// stand at exactly 12 - w and 12 + w. For a man with w = 5 that is a trunk at 8..16 and arms at 7
// and 17.
void torso(Image &c, const Outfit &o, bool back, bool female, int size) {
    const Ramp sh = ramp(o.shirt);
    int w = female ? 4 : 5;  // half the shoulder width
    w += size > 2 ? 1 : 0;
    rect(c, 12 - w + 1, 12, 12 + w - 1, 17, sh[1]);
    rect(c, 12 - w + 1, 12, 12 - w + 2, 17, sh[2]);
    rect(c, 12 + w - 2, 12, 12 + w - 1, 17, sh[0]);
    if (o.stripes)
        for (int y = 13; y <= 17; y += 2) rect(c, 12 - w + 1, y, 12 + w - 1, y, sh[0]);
    // arms with a hand each
    rect(c, 12 - w, 13, 12 - w, 17, sh[2]);
    rect(c, 12 + w, 13, 12 + w, 17, sh[0]);
    c.set(12 - w, 18, pal::SKIN), c.set(12 + w, 18, scale(pal::SKIN, 200));
    if (!back) {
        rect(c, 11, 12, 13, 12, scale(pal::SKIN, 220));  // the collar opening
        if (!o.stripes) c.set(12, 14, sh[0]), c.set(12, 16, sh[0]);
    } else {
        rect(c, 12 - w + 2, 13, 12 + w - 2, 13, sh[0]);
    }
    // Drawn last because the shirt, its stripes and the buttons' column all reach down towards row
    // 17, where the trousers' colour must win.
    rect(c, 12 - w + 1, 17, 12 + w - 1, 17, ramp(o.trousers)[0]);  // the belt line
}

// One frame number carries three things: the step (frame % 3), the view (blocks of three, front
// then back) and the size (frame / 5). Frame 16 is step 1, seen from behind, size 3, so the
// shoulders are one column wider on each side. The legs go first so that the torso's belt line
// covers their top row.
void body(Image &c, int frame, int row, bool female) {
    Outfit o = outfit(row, female);
    int phase = frame % 3;
    legs(c, phase, o.trousers, o.shoes, o.skirt, female ? 1 : 0);
    torso(c, o, (frame / 3) % 2 == 1 && frame >= 3, female, frame / 5);
    outline(c, pal::OUTLINE);
}

// ---- the dead

const Ramp &zskin(int k) {
    // The ramps are static so that they are built once and the returned reference stays valid
    // after the call. k must not be negative, or the remainder would pick the wrong ramp.
    static const Ramp a = ramp(pal::ZSKIN), b = ramp(pal::ZSKIN2), c = ramp(rgb(126, 168, 96));
    return k % 3 == 0 ? a : k % 3 == 1 ? b : c;
}

RGBA zcloth(int k) {
    static const RGBA cloth[6] = {rgb(110, 96, 80), rgb(84, 92, 110), rgb(120, 70, 60),
                                  rgb(90, 100, 70), rgb(140, 134, 120), rgb(70, 60, 72)};
    return scale(cloth[k % 6], 220);
}

// Call this after the cloth is filled in, since it recolours solid pixels only and leaves empty
// ones alone. It replaces colours, so holes and blood don't alter the outline's shape.
void tears(Image &c, int x0, int y0, int x1, int y1, const Ramp &skin, uint32_t seed) {
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            if (!c.solid(x, y)) continue;
            int n = noise(x, y, seed, 9);
            if (n == 0) c.at(x, y) = skin[1];          // a hole showing the skin
            else if (n == 1) c.at(x, y) = pal::DARKBLOOD;  // old blood
        }
}

// Parts 0..2 are the legs (standing and two steps), 3 is the torso from the front and 4 from
// behind. Skin, cloth and the torn places repeat every six values of k; only the noise, seeded
// with k, tells k from k + 6.
void zombie_body(Image &c, int k, int part) {
    const Ramp &skin = zskin(k);
    RGBA cloth = zcloth(k);
    const Ramp cr = ramp(cloth);
    if (part < 3) {  // legs: torn trousers, one bare shin
        for (int side = 0; side < 2; side++) {
            int len = 5 - ((part == 1 && side == 0) || (part == 2 && side == 1) ? 1 : 0);
            int x0 = side ? 13 : 9, dx = part == 0 ? 0 : (part == 1) == (side == 0) ? -1 : 1;
            rect(c, x0 + dx, 17, x0 + dx + 2, 17 + len, side ? scale(cloth, 180) : cloth);
            // k + side is odd for exactly one of the two legs, so each zombie has one bare shin:
            // the left for odd k, the right for even k. The next line uses the same test to give
            // that leg a bare foot.
            if ((k + side) % 2) rect(c, x0 + dx, 17 + len - 1, x0 + dx + 2, 17 + len, skin[side ? 0 : 1]);  // ripped to the knee
            c.set(x0 + dx + (k % 3), 17 + len, ((k + side) % 2) ? skin[0] : pal::INK);
        }
        // ragged hem
        for (int x = 8; x <= 16; x++) if (noise(x, 0, uint32_t(k), 3) == 0) c.set(x, 17, cr[0]);
    } else {
        bool back = part == 4;
        rect(c, 8, 12, 16, 17, cr[1]);
        rect(c, 8, 12, 9, 17, cr[2]);
        rect(c, 15, 12, 16, 17, cr[0]);
        tears(c, 8, 12, 16, 17, skin, 101 + uint32_t(k));
        // ragged hem and a shoulder torn away
        for (int x = 8; x <= 16; x++) if (noise(x, 1, uint32_t(k), 2) == 0) c.set(x, 17, CLEAR);
        // The bare shoulder follows tears() so that neither holes nor blood land on it.
        if (k % 2) rect(c, 15, 12, 16, 13, skin[1]);
        if (!back) {
            // arms reach out in front, bare and grey-green
            rect(c, 6, 12, 7, 15, skin[2]);
            rect(c, 17, 12, 18, 15, skin[0]);
            rect(c, 5, 15, 7, 16, skin[1]);
            rect(c, 17, 15, 19, 16, skin[1]);
            c.set(5, 16, skin[0]), c.set(19, 16, skin[0]);
            rect(c, 11, 14, 12, 15, pal::BLOOD);  // a fresh stain
        } else {
            rect(c, 7, 13, 7, 16, skin[2]);
            rect(c, 17, 13, 17, 16, skin[0]);
            c.set(12, 13 + k % 3, pal::DARKBLOOD);
        }
    }
    outline(c, rgb(22, 26, 18));
}

void zombie_head(Image &c, int k, int part) {
    // The shift by one means that head k and body k use different skin ramps.
    const Ramp &skin = zskin(k + 1);
    float rx = 4.5f + (k % 3) * 0.3f;
    ball(c, 12, 7.5f, rx, 4.9f, skin);
    rect(c, 11, 12, 13, 13, skin[0]);
    ellipse(c, 12 - rx, 8, 1.1f, 1.4f, skin[1]);
    // The right ear is left out when k is 3, 7, 11 and so on.
    if (k % 4 != 3) ellipse(c, 12 + rx, 8, 1.1f, 1.4f, skin[0]);  // one ear gone
    // patchy dark hair
    for (int y = 2; y <= (part == 2 ? 9 : 4); y++)
        for (int x = 7; x <= 17; x++)
            if (c.solid(x, y) && noise(x, y, 300 + uint32_t(k), 3) == 0) c.at(x, y) = rgb(50, 46, 40);
    // Parts 0 and 1 are the face with the mouth narrow or wide open; part 2 is the back of the
    // head, where the hair above also reaches down to row 9.
    if (part < 2) {
        // sunken eyes with a dull glint, a gaping mouth
        rect(c, 9, 7, 10, 8, rgb(40, 30, 30));
        rect(c, 14, 7, 15, 8, rgb(40, 30, 30));
        c.set(10, 8, rgb(220, 210, 120)), c.set(14, 8, rgb(220, 210, 120));
        if (part == 1) rect(c, 10, 10, 14, 12, rgb(70, 10, 14)), rect(c, 11, 10, 13, 10, pal::BONE);
        else rect(c, 10, 11, 14, 11, rgb(70, 20, 20)), c.set(11, 11, pal::BONE), c.set(13, 11, pal::BONE);
        c.set(8 + k % 5, 5, pal::DARKBLOOD), c.set(9 + k % 5, 5, pal::BLOOD);
    } else {
        c.set(10 + k % 4, 6, pal::DARKBLOOD);
        rect(c, 9, 10, 15, 11, skin[0]);
    }
    outline(c, rgb(22, 26, 18));
}

// A standing skeleton (the game lays it down); pets' bones are a smaller heap.
void skeleton(Image &c, int k) {
    const Ramp b = ramp(pal::BONE);
    // Animal bones lie along the cell and share nothing with the standing figure, so they are
    // outlined and returned here.
    if (k >= 8) {  // animal bones
        ball(c, 7, 12, 3, 2.5f, b);
        for (int x = 10; x <= 19; x += 2) rect(c, x, 10, x, 15, b[1]);
        rect(c, 10, 12, 20, 12, b[2]);
        c.set(6, 12, pal::INK);
        outline(c, pal::OUTLINE);
        return;
    }
    // Below 8, even numbers face the front and odd ones the back, where the eyes and jaw are left
    // out.
    bool back = k % 2 == 1;
    ball(c, 12, 6.5f, 4, 4.2f, b);
    if (!back) rect(c, 10, 6, 10, 7, pal::INK), rect(c, 14, 6, 14, 7, pal::INK), rect(c, 11, 9, 13, 9, b[0]);
    rect(c, 12, 11, 12, 18, b[1]);
    for (int y = 12; y <= 16; y += 2) rect(c, 9, y, 15, y, b[2]);
    line(c, 8, 12, 6, 18, b[1]);
    line(c, 16, 12, 18, 18, b[1]);
    rect(c, 10, 18, 14, 19, b[1]);
    line(c, 10, 19, 9, 22, b[1]);
    line(c, 14, 19, 15, 22, b[1]);
    // The first pair stays unstained. For the rest the stain moves with k: column 14 for 2, 12 for
    // 3 and 13 for 4.
    if (k >= 2) c.set(12 + k % 3, 14, pal::DARKBLOOD);
    outline(c, pal::OUTLINE);
}

// ---- special characters: strips of 7 (legs 0..2, torso 3..4, head 5..6)

void special(Image &c, int index, int size) {
    // Index 9, for example, is strip 1, part 2: the second step of the hazmat suit's legs. Any
    // strip other than 0 is drawn as the hazmat suit.
    int strip = index / 7, part = index % 7;
    // The drawing is done at 24 pixels and doubled at the end for the larger sheet, so all
    // positions hold for both sizes.
    Image s(24, 24);
    if (strip == 0) {  // a soldier in camouflage
        Outfit o{rgb(96, 110, 70), rgb(90, 100, 66), pal::INK, false, false};
        if (part < 3) legs(s, part, o.trousers, o.shoes, false, 0);
        else if (part < 5) torso(s, o, part == 4, false, 1), grain(s, 0, 12, 23, 17, ramp(o.shirt), 9, 30);
        else head(s, 2, part == 6, false), hat(s, 4, part == 6);
    } else {  // a hazmat suit
        Outfit o{rgb(220, 200, 60), rgb(210, 190, 50), pal::INK, false, false};
        if (part < 3) legs(s, part, o.trousers, o.shoes, false, 0);
        else if (part < 5) torso(s, o, part == 4, false, 2);
        else {
            ball(s, 12, 7.5f, 5.5f, 5.5f, ramp(o.shirt));
            if (part == 5) rect(s, 9, 6, 15, 9, pal::GLASS), rect(s, 9, 6, 11, 6, pal::WHITE);
        }
    }
    // The soldier's head is left out here because head() and hat() have outlined it already; the
    // legs, the torsos and the hazmat hood have no outline yet.
    if (part < 5) outline(s, pal::OUTLINE);
    else if (strip == 1) outline(s, pal::OUTLINE);
    if (size == 24) c = s;
    else c = scaled(s, 2);
}

// ---- pets: 21 cells each; bodies 0..12, heads 13..20 (18 from behind)

struct PetLook {
    RGBA fur;
    bool cat, spots;
};

// The body has its tail on the right, so the animal faces left. Body cells come in threes by step:
// 0..2 walking and 3..5 carrying from behind, then 7..9 and 10..12 the same from the front.
void pet_cell(Image &c, int cell, const PetLook &p, int size) {
    Image s(24, 24);
    const Ramp f = ramp(p.fur);
    // Cell 6 sits among the bodies but is a head, and the next line makes it one seen from behind,
    // like cell 18.
    bool head_cell = cell >= 13 || cell == 6;
    bool back = cell <= 6 || cell == 18;
    if (!head_cell) {
        int leg = cell % 3;
        ball(s, 12, 15, 6.5f, 3.6f, f);
        for (int i = 0; i < 4; i++) {
            // The legs stand at columns 7, 10, 13 and 16. Step 1 shifts the second and fourth by
            // one, step 2 the first and third; at step 1 they are at 7, 11, 13 and 17.
            int x = 7 + i * 3 + (i % 2 ? (leg == 1 ? 1 : 0) : (leg == 2 ? 1 : 0));
            // Every other leg ends a row higher: at step 1 the first and third stop at row 20, the
            // others at 21.
            rect(s, x, 17, x + 1, 21 - ((i + leg) % 2), i < 2 ? f[1] : f[0]);
        }
        // the tail
        if (p.cat) thick_line(s, 18, 14, 21, 8, 1.6f, f[1]);
        else thick_line(s, 18, 14, 21, 12, 1.8f, f[1]);
        if (p.spots) ellipse(s, 13, 14, 2, 1.5f, f[0]), ellipse(s, 9, 16, 1.4f, 1, f[3]);
        if (back) rect(s, 8, 13, 16, 13, f[2]);
        if ((cell >= 3 && cell <= 5) || (cell >= 10 && cell <= 12)) rect(s, 5, 12, 8, 13, pal::METAL);  // carrying something
    } else {
        // Heads are centred on column 8, not 12, to meet the end of the body away from the tail.
        ball(s, 8, 10, 4.2f, 3.8f, f);
        if (p.cat) {
            float l[] = {4.5f, 8, 5.5f, 3.5f, 7.5f, 7};
            float r[] = {8.5f, 7, 10.5f, 3.5f, 11.5f, 8};
            poly(s, l, 3, f[2]);
            poly(s, r, 3, f[1]);
        } else {
            ellipse(s, 4.5f, 10, 1.4f, 3, f[0]);
            ellipse(s, 11.5f, 10, 1.4f, 3, f[0]);
        }
        if (!back) {
            s.set(6, 9, pal::INK), s.set(10, 9, pal::INK);
            // The eyes are painted over in fur, so this must follow the line that draws them.
            if (cell == 15) s.set(6, 9, f[0]), s.set(10, 9, f[0]);  // eyes shut
            ball(s, 8, 12, 2, 1.4f, ramp(p.cat ? p.fur : pal::TAN));
            s.set(8, 11, pal::INK);
            if (cell == 16 || cell == 17 || cell >= 19) rect(s, 7, 13, 9, 14, rgb(150, 40, 50));  // calling
        }
    }
    outline(s, pal::OUTLINE);
    c = size == 24 ? s : scaled(s, 2);
}

// The fields are fur, cat, spots: a plain brown dog, a spotted grey cat and a spotted pale dog, in
// the order of their strips on the sheet.
const PetLook pets24[3] = {{rgb(150, 104, 60), false, false}, {rgb(140, 136, 130), true, true}, {rgb(220, 200, 160), false, true}};
const PetLook superpets[2] = {{rgb(200, 130, 40), true, false}, {rgb(60, 60, 70), false, false}};
const PetLook bigpet{rgb(120, 84, 50), false, true};

}  // namespace

// Draws cell i of a sheet into c and returns true, or returns false and leaves c untouched when
// the sheet is not one of these. i must not be negative, since it is split by division and
// remainder without a check.
bool art_people_cell(int sheet, int i, Image &c) {
    switch (sheet) {
    // Five parts to a zombie: cell 13 is zombie 2, part 3, a torso from the front. The heads below
    // take three cells each.
    case GFX_ZOMBIE_BODIES: zombie_body(c, i / 5, i % 5); return true;
    case GFX_ZOMBIE_HEADS: zombie_head(c, i / 3, i % 3); return true;
    case GFX_SKELETONS: skeleton(c, i); return true;
    // Cells come in pairs, front then back, so cell 5 is style 2 from behind. Hair, beards,
    // glasses and hats are laid out the same way.
    case GFX_MALE_HEADS: head(c, i / 2, i % 2, false); return true;
    // The extra sheets carry on the numbering at style 8, so cell 3 here is style 9 from behind.
    // This keeps their styles apart from those of the main sheet.
    case GFX_MALE_HEADS_EXTRA: head(c, 8 + i / 2, i % 2, false); return true;
    case GFX_FEMALE_HEADS: head(c, i / 2, i % 2, true); return true;
    case GFX_FEMALE_HEADS_EXTRA: head(c, 8 + i / 2, i % 2, true); return true;
    case GFX_MALE_HAIR: hair(c, i / 2, i % 2, false); return true;
    case GFX_MALE_HAIR_EXTRA: hair(c, 8 + i / 2, i % 2, false); return true;
    case GFX_FEMALE_HAIR: hair(c, i / 2, i % 2, true); return true;
    case GFX_FEMALE_HAIR_EXTRA: hair(c, 8 + i / 2, i % 2, true); return true;
    case GFX_MALE_BEARDS: beard(c, i / 2, i % 2); return true;
    case GFX_MALE_BEARDS_EXTRA: beard(c, 8 + i / 2, i % 2); return true;
    case GFX_MALE_GLASSES:
    case GFX_FEMALE_GLASSES: glasses(c, i / 2, i % 2); return true;
    case GFX_MALE_GLASSES_EXTRA:
    case GFX_FEMALE_GLASSES_EXTRA: glasses(c, 8 + i / 2, i % 2); return true;
    case GFX_MALE_HATS:
    case GFX_FEMALE_HATS: hat(c, i / 2, i % 2); return true;
    case GFX_MALE_HATS_EXTRA:
    case GFX_FEMALE_HATS_EXTRA: hat(c, 8 + i / 2, i % 2); return true;
    // Twenty frames to an outfit: cell 47 is frame 7 of outfit 2.
    case GFX_MALE_BODIES: body(c, i % 20, i / 20, false); return true;
    case GFX_MALE_BODIES_EXTRA: body(c, i % 20, 4, false); return true;
    case GFX_FEMALE_BODIES: body(c, i % 20, i / 20, true); return true;
    case GFX_FEMALE_BODIES_EXTRA: body(c, i % 20, 4, true); return true;
    case GFX_SPECIAL_CHARS: special(c, i, 24); return true;
    case GFX_SPECIAL_CHARS48: special(c, i, 48); return true;
    // Each pet takes 21 cells, and cells past the third pet repeat its look: cell 70 would be
    // strip 3, held at 2, and cell 7 within it. The next sheet wraps round its two looks instead.
    case GFX_PETS24: pet_cell(c, i % 21, pets24[std::min(i / 21, 2)], 24); return true;
    case GFX_SUPERPETS: pet_cell(c, i % 21, superpets[i / 21 % 2], 24); return true;
    case GFX_PETS48: pet_cell(c, i % 21, bigpet, 48); return true;
    default: return false;
    }
}
