// The application icon, drawn for vorn: an arrow carrying data down into a chip.
// XPM data, 16 colours at most, in the two sizes the platform asks for.

#include "res/app_icon.h"

namespace vorn::res {

// The first string gives width 32, height 32, 7 colours and 1 character per pixel. The 7 colour
// lines and 32 rows of 32 characters follow, 40 strings in all. An XPM reader goes by those
// counts, so adding a colour or a row means changing the first string too. Colour None leaves a
// pixel transparent. Case matters in the keys: k is the chip's outline, K the arrow's.
const char* const kAppIcon32[] = {
    "32 32 7 1",
    ". c None",
    "k c #101418",
    "d c #3C4650",
    "s c #C8C8C8",
    "g c #8FA0B0",
    "K c #0A2A6A",
    "b c #2F7FE8",
    ".............KbbbbK.............",
    ".............KbbbbK.............",
    ".............KbbbbK.............",
    ".............KbbbbK.............",
    ".............KbbbbK.............",
    ".............KbbbbK.............",
    ".............KbbbbK.............",
    ".......KKKKKKKbbbbKKKKKKK.......",
    "........KKbbbbbbbbbbbbKK........",
    ".........KKbbbbbbbbbbKK.........",
    "..........KKbbbbbbbbKK..........",
    "...........KKbbbbbbKK...........",
    "............KKbbbbKK............",
    ".............KKbbKK.............",
    "...............KK...............",
    "........kkkkkkkkkkkkkkkk........",
    "........kddddddddddddddk........",
    "....sssskddddddddddddddkssss....",
    "....sssskddggddddddddddkssss....",
    "........kddggddddddddddk........",
    "....sssskddddddddddddddkssss....",
    "....sssskddddddddddddddkssss....",
    "........kddddddddddddddk........",
    "....sssskddddddddddddddkssss....",
    "....sssskddddddddddddddkssss....",
    "........kddddddddddddddk........",
    "....sssskddddddddddddddkssss....",
    "....sssskddddddddddddddkssss....",
    "........kddddddddddddddk........",
    "........kkkkkkkkkkkkkkkk........",
    "................................",
    "................................",
};

// Not the large icon halved: the arrow's shaft is 4 pixels wide here against 6 there. The 24
// strings are the size line, 7 colours and 16 rows, set four to a source line, so the picture
// reads left to right, then down.
const char* const kAppIcon16[] = {
    "16 16 7 1",        ". c None",         "k c #101418",      "d c #3C4650",
    "s c #C8C8C8",      "g c #8FA0B0",      "K c #0A2A6A",      "b c #2F7FE8",
    "......KbbK......", "......KbbK......", "......KbbK......", "...KKKKbbKKKK...",
    "....KbbbbbbK....", ".....KbbbbK.....", "......KbbK......", ".......KK.......",
    "....kkkkkkkk....", "..sskddddddkss..", "....kdgddddk....", "..sskddddddkss..",
    "....kddddddk....", "..sskddddddkss..", "....kddddddk....", "....kkkkkkkk....",
};

}  // namespace vorn::res
