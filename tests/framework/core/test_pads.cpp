// Pad slots, hot-plug and pad records, driven by SDL's virtual joysticks.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "core_fixture.h"

using namespace core_test;

namespace {
// Every test follows the same order: attach a device, pump so that the wrapper opens it, and only
// then take its SDL handle or pad record. Button records are edge bits that change with each pump,
// so an added or dropped pump changes the numbers expected after it.
struct Pads : EngineTest {
    std::vector<int> attached;  // device indexes are unstable; keep instance ids
    // Each removal renumbers the devices that remain, so index 0 is detached again and again until
    // the list is empty. This comes before the base teardown so that no virtual device is carried
    // into the next test.
    void TearDown() override {
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        EngineTest::TearDown();
    }
    // Attaches a virtual device and returns its instance id.
    SDL_JoystickID attach(SDL_JoystickType type, int axes, int buttons, int hats) {
        // The index returned here holds only until the device list changes, so it is turned into
        // an instance id at once.
        int index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        EXPECT_GE(index, 0) << SDL_GetError();
        return SDL_JoystickGetDeviceInstanceID(index);
    }
    void detach(SDL_JoystickID id) {
        // The id is looked up afresh among the current indexes. An id that is no longer attached
        // matches nothing and the call does nothing.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    // SDL finds only opened joysticks by instance id, so this is null for a device that has been
    // attached but not yet pumped.
    SDL_Joystick *handle(SDL_JoystickID id) { return SDL_JoystickFromInstanceID(id); }
    // The pad slot feeding a device, -1 when none.
    int slot_of(SDL_JoystickID id) {
        SDL_Joystick *j = handle(id);
        if (!j) return -1;
        for (int k = 0; k < WRAPPER_PAD_SLOTS; ++k)
            if (std::string(wrapper_joy_name(k)) == SDL_JoystickName(j)) return k;
        return -1;
    }
    void pump() { wrapper_handle_events(); }
};
}  // namespace

TEST_F(Pads, GameControllerButtonsAxesAndDpad) {
    SDL_JoystickID id = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    pump();
    ASSERT_EQ(wrapper_joy_count(), 1);
    ASSERT_TRUE(SDL_GameControllerFromInstanceID(id)) << "virtual device did not open as a game controller";
    JOY_STATE *pad = wrapper_check_joy(0);
    SDL_Joystick *j = handle(id);
    ASSERT_TRUE(j);

    // Virtual inputs are only stored here; the pad record shows them after the next pump.
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_PADDLE1, 1);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    pump();
    // The record adds up bits: 1 for pressed in this pump, 2 for held, 4 for released in this
    // pump. A new press is therefore 1 + 2 = 3, the next pump leaves 2, the release gives 4 and
    // the pump after that 0.
    EXPECT_EQ(pad->buttons[SDL_CONTROLLER_BUTTON_A], 3);
    EXPECT_EQ(pad->buttons[SDL_CONTROLLER_BUTTON_PADDLE1], 3);
    // The D-pad arrives as buttons but is also reported as hat 0, with x in [0] and y in [1], so
    // left gives -1 and 0.
    EXPECT_EQ(pad->hat[0][0], -1);
    EXPECT_EQ(pad->hat[0][1], 0);
    // Dividing -32768 by 32767 would give slightly less than -1.
    EXPECT_FLOAT_EQ(pad->axis[1], -1.0f);  // clamped
    pump();
    // Every pressed bit lasts one pump, beyond the first fifteen buttons too.
    EXPECT_EQ(pad->buttons[SDL_CONTROLLER_BUTTON_A], 2);
    EXPECT_EQ(pad->buttons[SDL_CONTROLLER_BUTTON_PADDLE1], 2);

    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_PADDLE1, 0);
    pump();
    EXPECT_EQ(pad->buttons[SDL_CONTROLLER_BUTTON_A], 4);
    EXPECT_EQ(pad->buttons[SDL_CONTROLLER_BUTTON_PADDLE1], 4);
    EXPECT_EQ(pad->hat[0][0], 0);
    pump();
    EXPECT_EQ(pad->buttons[SDL_CONTROLLER_BUTTON_A], 0);
    EXPECT_EQ(pad->buttons[SDL_CONTROLLER_BUTTON_PADDLE1], 0);

    // A tap within one pump keeps its press edge.
    for (Uint32 type : {SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP}) {
        SDL_Event ev{};
        ev.type = type;
        ev.cbutton.which = id;
        ev.cbutton.button = SDL_CONTROLLER_BUTTON_B;
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
    }
    pump();
    // The button is up again when the pump ends, so both edges are set without the held bit 2. The
    // next pump clears them.
    EXPECT_EQ(pad->buttons[SDL_CONTROLLER_BUTTON_B], 1 | 4);
    pump();
    EXPECT_EQ(pad->buttons[SDL_CONTROLLER_BUTTON_B], 0);

    EXPECT_STREQ(wrapper_joy_button_name(0, SDL_CONTROLLER_BUTTON_A), "a");
    EXPECT_STREQ(wrapper_joy_button_name(0, 99), "btn99");
    EXPECT_STREQ(wrapper_joy_button_name(9, 4), "btn4");
    EXPECT_STREQ(wrapper_joy_name(9), "???");
    EXPECT_STREQ(wrapper_joy_name(-1), "???");
    EXPECT_EQ(wrapper_check_joy(8), nullptr);
    EXPECT_EQ(wrapper_check_joy(-1), nullptr);
}

TEST_F(Pads, PlainJoystickAxesHatsAndHighButtons) {
    // The unknown type keeps SDL from treating the device as a game controller, so this test goes
    // through the raw joystick path. Its 40 buttons and second hat reach past what a standard
    // controller has.
    SDL_JoystickID id = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 8, 40, 2);
    pump();
    ASSERT_EQ(wrapper_joy_count(), 1);
    ASSERT_FALSE(SDL_GameControllerFromInstanceID(id));
    SDL_Joystick *j = handle(id);
    ASSERT_TRUE(j);
    JOY_STATE *pad = wrapper_check_joy(0);
    EXPECT_STREQ(wrapper_joy_button_name(0, 4), "btn4");

    // Raw axes 2, 3, 4 land in slots 4, 2, 3; axes from 6 up keep their number.
    struct Row { int raw, slot; Sint16 value; float want; } rows[] = {
        {0, 0, 16384, 0.5f}, {2, 4, 32767, 1.0f}, {3, 2, -32767, -1.0f}, {4, 3, 16384, 0.5f}, {7, 7, -32768, -1.0f},
    };
    for (auto &r : rows) SDL_JoystickSetVirtualAxis(j, r.raw, r.value);
    SDL_JoystickSetVirtualButton(j, 30, 1);
    SDL_JoystickSetVirtualHat(j, 1, SDL_HAT_RIGHTUP);
    pump();
    pump();  // axes are also read at the start of the pump
    // The tolerance is for the scaling: 16384 / 32767 is about 0.500015, not exactly 0.5.
    for (auto &r : rows) EXPECT_NEAR(pad->axis[r.slot], r.want, 1e-4) << "raw axis " << r.raw;
    EXPECT_EQ(pad->buttons[30], 2);  // pressed in the first pump, held in the second
    // Right is +1 in x and up is -1 in y, so a diagonal sets both parts of the hat.
    EXPECT_EQ(pad->hat[1][0], 1);
    EXPECT_EQ(pad->hat[1][1], -1);
    SDL_JoystickSetVirtualButton(j, 30, 0);
    SDL_JoystickSetVirtualHat(j, 1, SDL_HAT_CENTERED);
    pump();
    EXPECT_EQ(pad->buttons[30], 4);
    EXPECT_EQ(pad->hat[1][0], 0);
    EXPECT_EQ(pad->hat[1][1], 0);
}

TEST_F(Pads, HotPlugFillsTheFirstFreeSlot) {
    SDL_JoystickID a = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    // Pumping between the two attachments opens the first device before the second exists, which
    // fixes a in slot 0 and b in slot 1.
    pump();
    SDL_JoystickID b = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    pump();
    EXPECT_EQ(wrapper_joy_count(), 2);
    SDL_Joystick *jb = handle(b);
    ASSERT_TRUE(jb);
    SDL_JoystickSetVirtualButton(jb, 1, 1);
    pump();
    EXPECT_EQ(wrapper_check_joy(1)->buttons[1], 3);  // b sits in slot 1

    // Button 2 is left down on purpose: the device goes away without ever sending a release, so
    // closing the slot has to clear the record.
    SDL_JoystickSetVirtualButton(handle(a), 2, 1);
    pump();
    EXPECT_EQ(wrapper_check_joy(0)->buttons[2], 3);
    detach(a);
    pump();
    EXPECT_EQ(wrapper_joy_count(), 1);
    EXPECT_STREQ(wrapper_joy_name(0), "???");  // slot 0 closed
    EXPECT_EQ(wrapper_check_joy(0)->buttons[2], 0);  // and no button stays held
    EXPECT_EQ(wrapper_check_joy(1)->buttons[1], 2);  // b untouched

    SDL_JoystickID c = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    pump();
    EXPECT_EQ(wrapper_joy_count(), 2);
    SDL_JoystickSetVirtualButton(handle(c), 3, 1);
    pump();
    EXPECT_EQ(wrapper_check_joy(0)->buttons[3], 3);  // c took the free slot 0
}

TEST_F(Pads, MappingDatabase) {
    // A missing file and a null path both return -1, while a successful load returns the number of
    // mappings added.
    EXPECT_EQ(wrapper_load_joystick_mappings("no/such/file.txt"), -1);
    EXPECT_EQ(wrapper_load_joystick_mappings(nullptr), -1);
    // A plain device becomes a game controller once the database maps its GUID.
    SDL_VirtualJoystickDesc desc{};
    // SDL refuses a description whose version field does not match the headers.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 2;
    desc.nbuttons = 4;
    desc.vendor_id = 0x1234;  // database lines key on vendor and product
    desc.product_id = 0x5678;
    desc.name = "Test Stick";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0);
    char guid[64];
    // The GUID is read back from the attached device, so the line written below matches however
    // SDL builds it.
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    std::string path = std::string(testing::TempDir()) + "pads.txt";
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    // SDL takes only lines for the platform it runs on, and the comment line adds nothing, so one
    // mapping is counted. The entry b:b1 ties raw button 1 to the controller's B.
    std::fprintf(f, "# test pads\n%s,Test Pad,a:b0,b:b1,leftx:a0,lefty:a1,platform:Linux,\n", guid);
    std::fclose(f);
    // The database is loaded before the first pump, so the mapping is already known when the
    // wrapper opens the device.
    EXPECT_EQ(wrapper_load_joystick_mappings(path.c_str()), 1);
    pump();
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(0);
    EXPECT_TRUE(SDL_GameControllerFromInstanceID(id));
    EXPECT_STREQ(wrapper_joy_button_name(0, SDL_CONTROLLER_BUTTON_B), "b");
    std::remove(path.c_str());
}
