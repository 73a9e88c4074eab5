// The program's own skin, string tables and images as they are built into it: they load without
// error and describe everything the main window and the stock controls look up.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Resources/EmbeddedResources.h"
#include "QNFramework/System/ControlFactory.h"
#include "QNFramework/Utilities/Storage/Array.h"
#include "Resources/BuiltInResources.h"
#include "SystemTestSupport.h"

namespace QN {
namespace {

using QNTest::Narrow;
using QNTest::TextOf;

// Every TEST_F loads the texts with this language identifier. The parameterised suite further down
// shows that other identifiers end up with the same English texts.
constexpr int kUsEnglish = 0x0409;

// Each TEST_F gets a new factory loaded from the built-in resources. A load that does not return
// S_OK stops the test in SetUp and prints the parser's last error and its line, so the test bodies
// can count on the tables and skins being loaded.
class ShippedResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Other tests replace and remove resources of these names; register ours afresh.
        Platform::Resources::RegisterBuiltInResources();
        // The factory is created only after registration, so the LoadResources call below sees the
        // resources that were just registered.
        factory = LControlFactory::Create(L"Tolvar");
        // The same "::" prefix marks built-in resources in the image keys checked in
        // ImagePartsLieInsideTheirImages.
        ASSERT_EQ(factory->LoadResources(L"::", kUsEnglish), S_OK)
            << Narrow(factory->GetLastXMLError()) << " line " << factory->GetLastXMLErrorLine();
    }

    // Looks up a string table by its id. For control texts the id joins the class name and the
    // control's name with a bar, as the kDevice to kCannot constants show.
    RCPtr<LStringTable> Table(const wchar_t* id) const { return factory->GetStringTableById(id); }

    // Reassigned in every SetUp, so no loaded state carries from one test to the next through this
    // member.
    RCPtr<LControlFactory> factory;
};

// ---- the resources themselves ----

struct ImageCase {
    // Resource name under the GDIPLUS type.
    const char* name;
    // Expected sizes in pixels, as read from the PNG header. The image is never decoded.
    unsigned width;
    unsigned height;
};

// Reads four bytes with the most significant byte first, which is the order PNG stores its
// integers in. For example, bytes 00 00 01 90 give 0x190, which is 400. The caller must make sure
// four bytes are readable.
unsigned BigEndian32(const unsigned char* bytes)
{
    return unsigned(bytes[0]) << 24 | unsigned(bytes[1]) << 16 | unsigned(bytes[2]) << 8 | unsigned(bytes[3]);
}

// The size in a PNG header; false when the bytes are not a PNG.
bool PngSize(const Platform::Resources::ResourceView& view, unsigned& width, unsigned& height)
{
    // The fixed eight-byte signature that every PNG file starts with.
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Twenty-four bytes cover the signature (8), the IHDR length field (4), the chunk type (4),
    // and the width and height (4 each). The size test runs first, so the later comparisons never
    // read past the data. IHDR is expected at offset 12 because PNG requires it to be the first
    // chunk.
    if (view.size < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), view.data) ||
        std::string(reinterpret_cast<const char*>(view.data) + 12, 4) != "IHDR")
        return false;
    // Width sits at offset 16 and height at offset 20, directly after the chunk type. The outputs
    // are written only when the header passes the checks.
    width = BigEndian32(view.data + 16);
    height = BigEndian32(view.data + 20);
    return true;
}

// Checks the raw registered bytes, without a factory: the three XML documents are present, and
// each image has the pixel size its PNG header declares.
TEST(ShippedResourceFiles, AreRegisteredUnderTheirResourceNames)
{
    // This plain TEST has no fixture SetUp, so it registers the resources itself.
    Platform::Resources::RegisterBuiltInResources();
    Platform::Resources::ResourceView view;
    // The application strings, framework strings and skins documents. Requiring more than 100
    // bytes rules out an empty or stub entry.
    for (const char* name : {"APP_STRINGS", "FRAMEWORK_STRINGS", "APP_SKINS"}) {
        ASSERT_TRUE(Platform::Resources::Find("QNXML", name, view)) << name;
        EXPECT_GT(view.size, 100u) << name;
    }
    // The expected sizes here also pin the layout elsewhere: 400 by 311 is the main window's size
    // in MainControlIsAFixedWindowOf400By311.
    const ImageCase images[] = {
        {"CE_PNG", 64, 32},
        {"CORVANESPRITESHEET_PNG", 16, 448},
        {"TOLVARUPDATERBG_PNG", 400, 311},
        {"PELLOX1_PNG", 32, 32},
    };
    for (const ImageCase& image : images) {
        ASSERT_TRUE(Platform::Resources::Find("GDIPLUS", image.name, view)) << image.name;
        unsigned width = 0, height = 0;
        // Reading the size from the header means a resource that is not a PNG fails at this point
        // rather than at the size comparisons.
        ASSERT_TRUE(PngSize(view, width, height)) << image.name;
        EXPECT_EQ(width, image.width) << image.name;
        EXPECT_EQ(height, image.height) << image.name;
    }
    // The skin names its images by file name, which finds the same resource.
    EXPECT_TRUE(Platform::Resources::Find("GDIPLUS", "ce.png", view));
    // Lookup uses the type and the name together, so the image's name under the XML type finds
    // nothing.
    EXPECT_FALSE(Platform::Resources::Find("QNXML", "CE_PNG", view));
}

// The parameter is the language identifier passed to LoadResources.
class ShippedResourcesInLanguage : public ::testing::TestWithParam<int> {};

// Only English texts ship: every language falls back to them, in both documents.
TEST_P(ShippedResourcesInLanguage, LoadWithoutErrorFallingBackToEnglish)
{
    // Builds its own factory rather than using the fixture, because the language differs per
    // instance.
    Platform::Resources::RegisterBuiltInResources();
    RCPtr<LControlFactory> factory = LControlFactory::Create(L"Tolvar");
    ASSERT_EQ(factory->LoadResources(L"::", GetParam()), S_OK) << Narrow(factory->GetLastXMLError());
    // Whatever language was requested, the factory reports kEnglish afterwards.
    EXPECT_EQ(factory->GetLanguage(), LControlFactory::kEnglish);
    EXPECT_EQ(Narrow(factory->GetApplicationName()), "Corvane");
    EXPECT_EQ(TextOf(factory->GetFrameworkStringTable(), L"REMAINING"), "Remaining");
    EXPECT_EQ(TextOf(factory->GetApplicationStringTable(), L"SELECT_FIRMWARE_FILE_DEFAULT_FILE_EXTENSION"), "*.bin");
    // Exactly one skin ships, so the skin lookups in the fixture tests cannot pick a different
    // one.
    EXPECT_EQ(factory->GetSkins().GetCount(), 1);
    EXPECT_TRUE(factory->FindControlDescriptor(L"mainControl"));
}

// Eight identifiers, including 0 and the value of kUsEnglish. Each runs the whole test once.
INSTANTIATE_TEST_SUITE_P(Languages, ShippedResourcesInLanguage,
                         ::testing::Values(0x0409, 0x0809, 0x0009, 0x0407, 0x0411, 0x0C04, 0x0804, 0));

// ---- string tables ----

struct TextCase {
    // The string table's id, as passed to GetStringTableById.
    const wchar_t* table;
    // The string's id within that table.
    const wchar_t* id;
    // Expected text in narrow form, compared with what TextOf returns.
    const char* text;
};

// Labels failure messages with the table and the id, since each loop reports every case from one
// line.
std::string Describe(const TextCase& c)
{
    return Narrow(WString(c.table)) + " / " + Narrow(WString(c.id));
}

// Pins every framework text exactly, then compares the table's size with the number of cases, so
// no text can be missing or extra.
TEST_F(ShippedResources, FrameworkTableHoldsItsThirtyFiveTexts)
{
    const TextCase cases[] = {
        {L"Framework", L"UNDO_IN_PROGRESS", "Undo in progress..."},
        {L"Framework", L"REDO_IN_PROGRESS", "Redo in progress..."},
        {L"Framework", L"EXCEPTION_ID",
         "The application has encountered Error ID %d.  Please contact Quendra Technical Support."},
        {L"Framework", L"EDIT_CUT", "Cut"},
        {L"Framework", L"EDIT_COPY", "Copy"},
        {L"Framework", L"EDIT_PASTE", "Paste"},
        {L"Framework", L"EDIT_DELETE", "Delete"},
        {L"Framework", L"STARTUP_ERROR", "The application encountered problems during startup and will now close."},
        {L"Framework", L"STARTUP_ERROR_CAPTION", "Error"},
        {L"Framework", L"ERRORPNG_OPEN", "[read_png_file] File %s could not be opened for reading"},
        {L"Framework", L"ERRORPNG_NOT_PNG", "[read_png_file] File %s is not recognized as a PNG file"},
        {L"Framework", L"ERRORPNG_READ_STRUCT", "[read_png_file] png_create_read_struct failed"},
        {L"Framework", L"ERRORPNG_INFO_STRUCT_READ", "[read_png_file] png_create_info_struct failed"},
        {L"Framework", L"ERRORPNG_INIT_IO", "[read_png_file] Error during init_io"},
        {L"Framework", L"ERRORPNG_READ_IMAGE", "[read_png_file] Error during read_image"},
        {L"Framework", L"ERRORPNG_OPEN_FOR_WRITING", "[write_png_file] File %s could not be opened for writing"},
        {L"Framework", L"ERRORPNG_WRITE_STRUCT", "[write_png_file] png_create_write_struct failed"},
        {L"Framework", L"ERRORPNG_INFO_STRUCT_WRITE", "[write_png_file] png_create_info_struct failed"},
        {L"Framework", L"ERRORPNG_WRITE_HEADER", "[write_png_file] Error during writing header"},
        {L"Framework", L"ERRORPNG_WRITE_BYTES", "[write_png_file] Error during writing bytes"},
        {L"Framework", L"ERRORPNG_END_OF_WRITE", "[write_png_file] Error during end of write"},
        {L"Framework", L"GL_ERROR_CAPTION", "OpenGL Error"},
        {L"Framework", L"GL_ERROR_MESSAGE_GET_PROC_ADDRESS",
         "wglGetProcAddress(\"wglGetExtensionsStringARB\") failed with error %d: %s."},
        {L"Framework", L"GL_ERROR_MESSAGE_MAKE_CONTEXT_CURRENT", "wglMakeCurrent failed with error %d: %s."},
        {L"Framework", L"GL_ERROR_MESSAGE_SET_PIXEL_FORMAT", "SetPixelFormat failed."},
        {L"Framework", L"GL_ERROR_MESSAGE_CREATE_CONTEXT", "wglCreateContext failed."},
        {L"Framework", L"GL_ERROR_MESSAGE_CHOOSE_PIXEL_FORMAT", "ChoosePixelFormat failed."},
        {L"Framework", L"GL_ERROR_UPDATE_DRIVER",
         "Updating your video card driver, with the latest driver from the manufacturer of your video card, may "
         "solve this issue."},
        {L"Framework", L"HOURS_SINGULAR", "Hour"},
        {L"Framework", L"HOURS_PLURAL", "Hours"},
        {L"Framework", L"MINUTES_SINGULAR", "Minute"},
        {L"Framework", L"MINUTES_PLURAL", "Minutes"},
        {L"Framework", L"SECONDS_SINGULAR", "Second"},
        {L"Framework", L"SECONDS_PLURAL", "Seconds"},
        {L"Framework", L"REMAINING", "Remaining"},
    };
    // Looks each case up through the table id "Framework" rather than GetFrameworkStringTable, so
    // that id is checked as well.
    for (const TextCase& c : cases)
        EXPECT_EQ(TextOf(Table(c.table), c.id), c.text) << Describe(c);
    ASSERT_TRUE(factory->GetFrameworkStringTable());
    // The 35 distinct ids above all match, and the count is also 35, so the table holds no
    // unlisted entry.
    EXPECT_EQ(factory->GetFrameworkStringTable()->GetCount(), int(std::size(cases)));
}

TEST_F(ShippedResources, ApplicationTexts)
{
    // Only a few application texts are pinned, the ones the dialog and the cursor title depend on.
    const RCPtr<LStringTable> table = factory->GetApplicationStringTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(TextOf(table, L"WAITING_FOR_DEVICE_TO_ENTER_UPDATE_MODE_CURSOR_TITLE"), "Putting Device in Update Mode...");
    EXPECT_EQ(TextOf(table, L"SELECT_FIRMWARE_FILE_DIALOG_TITLE"), "Select Firmware File");
    // Without a stray quote after the last pattern, which a file dialog would take as part of it.
    EXPECT_EQ(TextOf(table, L"SELECT_FIRMWARE_FILE_DIALOG_FILE_FILTER"),
              "Firmware Files (*.bin)|*.bin|All files (*.*)|*.*");
    EXPECT_EQ(TextOf(table, L"SELECT_FIRMWARE_FILE_DEFAULT_FILE_EXTENSION"), "*.bin");
    // For these two, only presence is checked; their wording is not pinned.
    EXPECT_TRUE(table->HasString(L"EXIT_APPLICATION_DIALOG_TITLE"));
    EXPECT_TRUE(table->HasString(L"EXIT_APPLICATION_DIALOG_MESSAGE"));
    // The top control's text becomes the window's title.
    EXPECT_EQ(TextOf(factory->GetStringTable(WString(), L"mainControl"), L"LABEL"), "Tolvar Firmware Updater");
}

// These four labels each hold several state texts in one table, and the state is picked by string
// id.
constexpr const wchar_t* kDevice = L"FirmwareUpdater.MainControl|labelDeviceInformation";
constexpr const wchar_t* kFile = L"FirmwareUpdater.MainControl|labelFirmwareFileInformation";
constexpr const wchar_t* kProcess = L"FirmwareUpdater.MainControl|labelUpdateProcessInformation";
constexpr const wchar_t* kCannot = L"FirmwareUpdater.MainControl|labelDeviceCannotUpdateError";

// The comparison is exact, including texts made of only two or three spaces, so any trimming or
// collapsing of blanks during loading would fail here.
TEST_F(ShippedResources, MainWindowLabelTextsAreExact)
{
    const TextCase cases[] = {
        {kDevice, L"LABEL_NO_DEVICE_DEFINED", "<none>"},
        {kDevice, L"LABEL_NO_DEVICE_FOUND",
         "Tolvar device not found.\nPlug in Tolvar and click the \"SCAN FOR DEVICE\" button."},
        {kDevice, L"LABEL_SCANNING_FOR_DEVICE", "Looking for device."},
        {kDevice, L"LABEL_DEVICES_AVAILABLE_NONE_SELECTED", "  "},
        {kDevice, L"LABEL_DEVICE_NOT_IN_UPDATE_MODE", "  "},
        {kDevice, L"LABEL_DEVICE_IN_UPDATE_MODE", "  "},
        {kFile, L"LABEL_NO_FILE_DEFINED", "Use the file menu to open a firmware file."},
        {kFile, L"LABEL_FIRMARE_FILE_INVALID", "The firmware update file is missing or invalid."},
        {kFile, L"LABEL_FIRMARE_FILE_FOUND_VERSION_KNOWN", "   "},
        {kProcess, L"LABEL_UPDATE_TRANSITIONING_TO_UPDATE_MODE",
         "Turn the device off. Hold the highest G,A,B keys on the device and turn the device on then press the "
         "\"NEXT\" button."},
        {kProcess, L"LABEL_READY_FOR_UPDATE", "Click the \"UPDATE FIRMWARE\" button to start the update process."},
        {kProcess, L"LABEL_UPDATE_IN_PROGRESS", "Firmware update in progress. Do not disconnect Tolvar."},
        {kProcess, L"LABEL_UPDATE_ABORTED", "Update aborted."},
        {kProcess, L"LABEL_UPDATE_SUCCEEDED",
         "Your Tolvar has been successfully updated. You may now close this application."},
        {kProcess, L"LABEL_UPDATE_SENT_BUT_NOT_SUCCESSFUL",
         "The update does not appear to have been successful. Press the \"RESTART\" button to try again."},
        {kProcess, L"LABEL_UPDATE_TRANSITIONING_AFTER_UPDATE", "Turn your Tolvar off and then turn your Tolvar on."},
        {kProcess, L"LABEL_UPDATE_SUCESS_UNKNOWN",
         "Your Tolvar is not responding after an update. The success of the update is unknown. Unplug and replug "
         "in the device and press \"RESTART\""},
        {kCannot, L"LABEL_DEVICE_CANNOT_BE_UPDATED_NO_REASON",
         "The device can not be updated because of an unknown error.   Press the \"RESTART\" button to attempt "
         "restart the update process."},
        {kCannot, L"LABEL_DRIVER_IS_TOO_OLD", " "},
        {kCannot, L"LABEL_CANNOT_UPDATE_SYSTEM_FAILURE",
         "The device can not be updated because of a system failure. Press the \"RESTART\" button to attempt "
         "restart the update process."},
        {kCannot, L"LABEL_CANNOT_UPDATE_FILE_ACCESS_FAILURE",
         "The device can not be updated because of a file access error. Press the \"RESTART\" button to attempt "
         "restart the update process."},
        {kCannot, L"LABEL_DEVICE_DEVICE_ACCESS_FAILURE",
         "The update has failed because the device can not be accessed. Unplug and replug in the device and press "
         "\"RESTART\""},
        {kCannot, L"LABEL_UPDATE_NOT_NEEDED", "The Tolvar device is up to date. An update is not needed."},
        {L"FirmwareUpdater.MainControl|labelFileFirmwareVersion", L"LABEL", "Update Firmware Version: %s"},
        {L"FirmwareUpdater.MainControl|labelDeviceFirmwareVersion", L"LABEL", "Device Firmware Version: %s"},
    };
    // Each case looks up its own table, so a misnamed control table fails only the cases that use
    // it.
    for (const TextCase& c : cases)
        EXPECT_EQ(TextOf(Table(c.table), c.id), c.text) << Describe(c);
}

// Covers button captions, the menu's title and item, and the progress bar's placeholder texts.
TEST_F(ShippedResources, ButtonMenuAndProgressBarTexts)
{
    const TextCase cases[] = {
        {L"FirmwareUpdater.MainControl|buttonUpdateFirmware", L"LABEL", "UPDATE FIRMWARE"},
        {L"FirmwareUpdater.MainControl|buttonScanForDevice", L"LABEL", "SCAN FOR DEVICE"},
        {L"FirmwareUpdater.MainControl|buttonReinitialize", L"LABEL", "RESTART"},
        {L"FirmwareUpdater.MainControl|buttonExit", L"LABEL", "EXIT"},
        {L"FirmwareUpdater.MainControl|buttonManualDeviceReadyForUpdateButton", L"LABEL", "NEXT"},
        {L"FirmwareUpdater.MainControl|buttonManualDeviceHasUpdatedRescanButton", L"LABEL", "NEXT"},
        {L"FirmwareUpdater.MainControl|mainMenu", L"MENU_LABEL.00", "File"},
        {L"FirmwareUpdater.MainControl|mainMenu", L"CONTEXT_MENU0.00.NID_MENU_FILE_ITEM_1", "Select Firmware File"},
        {L"Framework.ProgressBar|timeRemainingLabel", L"LABEL", "59 seconds"},
        {L"Framework.ProgressBar|percentCompleteLabel", L"LABEL", "99"},
        {L"Framework.ProgressBar|percentSymbolLabel", L"LABEL", "%"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(TextOf(Table(c.table), c.id), c.text) << Describe(c);
    // One title and one item menu: the bar builds its menus only when the counts agree.
    Array<StringTablePair> pairs;
    // GetAllStrings fills pairs with every id and text in the menu's table.
    ASSERT_EQ(Table(L"FirmwareUpdater.MainControl|mainMenu")->GetAllStrings(pairs), S_OK);
    // The two entries are the MENU_LABEL.00 title and the single CONTEXT_MENU0.00 item.
    EXPECT_EQ(pairs.GetCount(), 2);
}

// ---- the skin ----

const LControlDescriptor* Child(const LControlDescriptor& parent, const wchar_t* name)
{
    // Searches direct children only; Find handles deeper paths. Null entries are skipped, and
    // nullptr means no child has exactly that name.
    const LControlDescriptor::Children& children = parent.GetChildren();
    for (int i = children.GetCount() - 1; i >= 0; --i) {  // the last of a name wins, as for controls
        if (children[i] && children[i]->GetName() == name)
            return children[i].Get();
    }
    // Reached when no child has that name, including when the list is empty.
    return nullptr;
}

// Returns zero both when a control has no skin and when its skin has no look list. A count of 0 in
// the cases below therefore does not tell these two apart.
int LookCount(const LControlDescriptor& control)
{
    const RCPtr<LSkinDescriptor>& skin = control.GetSkin();
    return skin && skin->lookList ? skin->lookList->GetCount() : 0;
}

// One control reached by a path below the main control, with the class and number of looks it must
// have.
struct ChildCase {
    const wchar_t* path;  // names from the main control down, separated by "/"
    // Expected class name, in narrow form.
    const char* className;
    // Expected LookCount value.
    int looks;
};

// Follows the path one segment at a time through Child. For example, "progressBar/activeOverlay"
// looks up "progressBar" (start 0, end 11), then "activeOverlay" (start 12, end 25); start becomes
// 26 and the loop ends. A missing segment makes the result nullptr.
const LControlDescriptor* Find(const LControlDescriptor& root, const std::wstring& path)
{
    const LControlDescriptor* at = &root;
    std::size_t start = 0;
    // The test is <= rather than <, so the final segment, which ends at the string's end, is still
    // looked up. After it, start is one past the size.
    while (at && start <= path.size()) {
        // When there is no further '/', find returns npos; clamping it to the size makes the last
        // segment run to the end.
        const std::size_t end = std::min(path.find(L'/', start), path.size());
        at = Child(*at, path.substr(start, end - start).c_str());
        start = end + 1;
    }
    // Null as soon as any segment is missing, because the loop stops once at becomes null.
    return at;
}

// The main control must be a window of fixed size, with its size and its limits both pinned.
TEST_F(ShippedResources, MainControlIsAFixedWindowOf400By311)
{
    const RCPtr<LControlDescriptor>& main = factory->FindControlDescriptor(L"mainControl");
    ASSERT_TRUE(main);
    EXPECT_EQ(Narrow(main->GetClassName()), "FirmwareUpdater.MainControl");
    EXPECT_EQ(LookCount(*main), 1);
    const LLayoutDescriptor& layout = *main->GetLayout();
    EXPECT_EQ(layout.xSize.toControl, SizeKind::Self);
    EXPECT_EQ(layout.ySize.toControl, SizeKind::Self);
    // These values equal the size of the background image checked in
    // AreRegisteredUnderTheirResourceNames.
    EXPECT_EQ(layout.xSize.abs, 400);
    EXPECT_EQ(layout.ySize.abs, 311);
    // Equal limits make the window's frame fixed.
    EXPECT_EQ(layout.xMinSize, layout.xMaxSize);
    // The same holds vertically.
    EXPECT_EQ(layout.yMinSize, layout.yMaxSize);
    // The limits are pinned to concrete values, not only made equal to each other.
    EXPECT_EQ(layout.xMinSize.toControl, SizeLimitKind::Self);
    EXPECT_EQ(layout.yMinSize.toControl, SizeLimitKind::Self);
    EXPECT_EQ(layout.xMinSize.abs, 400);
    EXPECT_EQ(layout.yMinSize.abs, 311);
}

// For each control the main window looks up, checks its place in the tree, its class and its
// number of looks.
TEST_F(ShippedResources, SkinDescribesEveryControlTheMainWindowLooksUp)
{
    // The scroll bars expect 0 looks, which holds whether they have no skin or a skin without a
    // look list.
    const ChildCase cases[] = {
        // the main control's own children
        {L"buttonUpdateFirmware", "Framework.Button", 14},
        {L"buttonScanForDevice", "Framework.Button", 14},
        {L"buttonExit", "Framework.Button", 14},
        {L"buttonReinitialize", "Framework.Button", 14},
        {L"buttonManualDeviceReadyForUpdateButton", "Framework.Button", 14},
        {L"buttonManualDeviceHasUpdatedRescanButton", "Framework.Button", 14},
        {L"labelDeviceInformation", "Framework.Label", 1},
        {L"labelFirmwareFileInformation", "Framework.Label", 1},
        {L"labelUpdateProcessInformation", "Framework.Label", 1},
        {L"labelFileFirmwareVersion", "Framework.Label", 1},
        {L"labelDeviceFirmwareVersion", "Framework.Label", 1},
        {L"labelDeviceCannotUpdateError", "Framework.Label", 1},
        {L"progressBar", "Framework.ProgressBar", 1},
        {L"mainMenu", "Framework.MainMenu", 1},
        // the progress bar's parts
        {L"progressBar/activeOverlay", "Framework.Panel", 1},
        {L"progressBar/timeRemainingLabel", "Framework.Label", 1},
        {L"progressBar/percentCompleteLabel", "Framework.Label", 1},
        {L"progressBar/percentSymbolLabel", "Framework.Label", 1},
        // the menu bar's title, its popup and the popup's rows and scroll bars
        {L"mainMenu/templateMenu", "Framework.ComboMenu", 4},
        {L"mainMenu/templateMenu/popupMenu", "Framework.PopupMenu", 3},
        {L"mainMenu/templateMenu/popupMenu/templateItem", "Framework.MenuItem", 14},
        {L"mainMenu/templateMenu/popupMenu/templateItem/checkBox", "Framework.Button", 14},
        {L"mainMenu/templateMenu/popupMenu/templateItem/hotKeyLabel", "Framework.Label", 1},
        {L"mainMenu/templateMenu/popupMenu/corner", "Framework.Panel", 1},
        {L"mainMenu/templateMenu/popupMenu/vBar", "Framework.ScrollBar", 0},
        {L"mainMenu/templateMenu/popupMenu/vBar/dec", "Framework.Button", 14},
        {L"mainMenu/templateMenu/popupMenu/vBar/inc", "Framework.Button", 14},
        {L"mainMenu/templateMenu/popupMenu/vBar/channel", "Framework.ScrollChannel", 3},
        {L"mainMenu/templateMenu/popupMenu/vBar/channel/thumb", "Framework.Button", 14},
        {L"mainMenu/templateMenu/popupMenu/hBar", "Framework.ScrollBar", 0},
        {L"mainMenu/templateMenu/popupMenu/hBar/dec", "Framework.Button", 14},
        {L"mainMenu/templateMenu/popupMenu/hBar/inc", "Framework.Button", 14},
        {L"mainMenu/templateMenu/popupMenu/hBar/channel", "Framework.ScrollChannel", 3},
        {L"mainMenu/templateMenu/popupMenu/hBar/channel/thumb", "Framework.Button", 14},
    };
    const RCPtr<LControlDescriptor>& main = factory->FindControlDescriptor(L"mainControl");
    ASSERT_TRUE(main);
    // Paths are relative to the main control, not to the skin root.
    for (const ChildCase& c : cases) {
        const std::string path = Narrow(WString(c.path));
        const LControlDescriptor* control = Find(*main, c.path);
        // The test stops at the first missing control, since later cases often lie below it.
        ASSERT_TRUE(control) << path;
        EXPECT_EQ(Narrow(control->GetClassName()), c.className) << path;
        EXPECT_EQ(LookCount(*control), c.looks) << path;
    }
    // The program offers no file button: the file comes from its folder or the command line.
    EXPECT_FALSE(Child(*main, L"buttonSelectFirmwareFile"));
}

// Controls that the main window can show at the same time lie apart (the rows that share a
// place show a blank text whenever they show together), inside the window above its buttons.
TEST_F(ShippedResources, ControlsShownTogetherDoNotOverlap)
{
    // Compares the vertical ranges of pairs of controls that the main window can show at once.
    const RCPtr<LControlDescriptor>& main = factory->FindControlDescriptor(L"mainControl");
    ASSERT_TRUE(main);
    // Gives a control's vertical range as [top, bottom). The position and size kinds are checked
    // first, so adding the two abs values gives comparable ranges for every control.
    auto rows = [&](const wchar_t* name) {
        const LControlDescriptor* control = Child(*main, name);
        EXPECT_TRUE(control) << Narrow(WString(name));
        const LLayoutDescriptor& layout = *control->GetLayout();
        EXPECT_EQ(layout.yPosition.toControl, PositionKind::Client);
        EXPECT_EQ(layout.ySize.toControl, SizeKind::Self);
        return std::pair(layout.yPosition.abs, layout.yPosition.abs + layout.ySize.abs);
    };
    // Pairs the main window can show together; the comment on each pair gives the state in which
    // that happens.
    const std::pair<const wchar_t*, const wchar_t*> together[] = {
        {L"progressBar", L"labelUpdateProcessInformation"},   // transfer running
        {L"progressBar", L"labelDeviceCannotUpdateError"},    // updating, no update needed
        {L"labelUpdateProcessInformation", L"labelDeviceCannotUpdateError"},
        {L"labelFirmwareFileInformation", L"labelDeviceCannotUpdateError"},  // failed
        {L"progressBar", L"buttonExit"},
    };
    // Each pair is checked in both directions, because either control may be the higher one.
    for (const auto& [a, b] : together) {
        const auto [aTop, aBottom] = rows(a);
        const auto [bTop, bBottom] = rows(b);
        // The ranges are half-open, so touching is allowed. For example, [100,130) and [130,150)
        // pass because 130 <= 130.
        EXPECT_TRUE(aBottom <= bTop || bBottom <= aTop) << Narrow(WString(a)) << " / " << Narrow(WString(b));
        // 311 is the fixed window height pinned in MainControlIsAFixedWindowOf400By311.
        EXPECT_LE(std::max(aBottom, bBottom), 311) << Narrow(WString(a)) << " / " << Narrow(WString(b));
    }
}

// The menu bar starts hidden but keeps a size, and the tooltip grows with its text.
TEST_F(ShippedResources, MainMenuIsHiddenAndToolTipFollowsItsText)
{
    const RCPtr<LControlDescriptor>& main = factory->FindControlDescriptor(L"mainControl");
    ASSERT_TRUE(main);
    const LControlDescriptor* menu = Child(*main, L"mainMenu");
    ASSERT_TRUE(menu);
    // The menu bar's layout is invisible even though it has a height and a width kind.
    EXPECT_FALSE(menu->GetLayout()->isVisible);
    EXPECT_EQ(menu->GetLayout()->ySize.abs, 24);
    // Width follows the client, while the height is fixed at 24.
    EXPECT_EQ(menu->GetLayout()->xSize.toControl, SizeKind::Client);

    // The tooltip is looked up by name at the top level, like mainControl, not below the main
    // control.
    const RCPtr<LControlDescriptor>& toolTip = factory->FindControlDescriptor(L"toolTip");
    ASSERT_TRUE(toolTip);
    EXPECT_EQ(Narrow(toolTip->GetClassName()), "Framework.ToolTip");
    EXPECT_EQ(toolTip->GetLayout()->ySize.abs, 22);
    // With Expand overflow, the tooltip's width grows to fit its text rather than cutting the
    // text.
    EXPECT_EQ(toolTip->GetLayout()->textOverflowXType, TextOverflow::Expand);
    EXPECT_EQ(LookCount(*toolTip), 1);
}

// Visits the control first, then each child in index order, recursing depth-first.
void Walk(const LControlDescriptor& control, const std::function<void(const LControlDescriptor&)>& visit)
{
    visit(control);
    for (int i = 0; i < control.GetChildren().GetCount(); ++i)
        Walk(*control.GetChildren()[i], visit);
}

// Every control anywhere in the skin must use a class name from a fixed list.
TEST_F(ShippedResources, EveryControlIsOfARegisteredClass)
{
    // The thirty-seven framework classes plus the application's main control class.
    const std::set<std::string> classes = {
        "Framework.Button", "Framework.OverlayButton", "Framework.ListBox", "Framework.listboxNoScroll",
        "Framework.ListBoxItem", "Framework.CheckedListBox", "Framework.CheckedListBoxItem",
        "Framework.ListBoxWithIcons", "Framework.listbox2ColumnSortable", "Framework.ScrollBar",
        "Framework.ScrollChannel", "Framework.ComboBox", "Framework.ComboTextBox", "Framework.CheckedComboBox",
        "Framework.ComboBoxWithIcons", "Framework.ComboSlider", "Framework.ComboSlider.DropDownPanel",
        "Framework.Slider", "Framework.Knob", "Framework.TabControl", "Framework.Label", "Framework.TextBox",
        "Framework.NumericUpDown", "Framework.Panel", "Framework.ToolTip", "Framework.PopupMenu",
        "Framework.MenuItem", "Framework.ComboMenu", "Framework.MainMenu", "Framework.FileDropper",
        "Framework.StatusBar", "Framework.SplitterH", "Framework.SplitterV", "Framework.LevelMeter",
        "Framework.ProgressBar", "Framework.TreeView", "Framework.TreeViewItem", "FirmwareUpdater.MainControl",
    };
    // Guards the list itself: a duplicated literal would shrink the set, and this count would
    // drop.
    ASSERT_EQ(classes.size(), 38u);
    // The root of the skin currently in use, under which all the control trees hang.
    const RCPtr<LControlDescriptor> root = factory->GetCurrentSkinRoot();
    ASSERT_TRUE(root);
    // Its name is the same text GetApplicationName returns in the language test.
    EXPECT_EQ(Narrow(root->GetName()), "Corvane");
    int count = 0;
    // The walk starts at the root's children, so the root's own class is not checked against the
    // set.
    for (int i = 0; i < root->GetChildren().GetCount(); ++i) {
        Walk(*root->GetChildren()[i], [&](const LControlDescriptor& control) {
            ++count;
            EXPECT_TRUE(classes.count(Narrow(control.GetClassName()))) << Narrow(control.GetName());
        });
    }
    // A lower bound, so a walk that visits almost nothing cannot pass the test.
    EXPECT_GT(count, 30);
}

// What drawing needs of every look a control can select: a client part to lay it out from,
// and text in a plain colour.
TEST_F(ShippedResources, EveryLookOfEveryControlIsCompleteAndDrawable)
{
    // Checks every look of every control in the skin, starting from the root itself.
    const RCPtr<LControlDescriptor> root = factory->GetCurrentSkinRoot();
    ASSERT_TRUE(root);
    // The root is visited as well. A failing ASSERT inside the lambda returns only from the
    // lambda, so Walk still goes on to that control's children and to the rest of the tree.
    Walk(*root, [&](const LControlDescriptor& control) {
        const std::string name = Narrow(control.GetName());
        ASSERT_TRUE(control.GetSkin()) << name;
        const RCPtr<LLookList>& list = control.GetSkin()->lookList;
        // A control without a look list has no looks to check.
        if (!list)
            return;
        for (int i = 0; i < list->GetCount(); ++i) {
            const RCPtr<LLookDescriptor>& look = (*list)[i];
            ASSERT_TRUE(look) << name << " look " << i;
            // The client part and the part it refers to must both exist.
            EXPECT_TRUE(look->clientPart && look->clientPart->part) << Narrow(look->name);
            for (int k = 0; k < look->nonClientParts.GetCount(); ++k)
                EXPECT_TRUE(look->nonClientParts[k]->part) << Narrow(look->name);
            // Looks without text skip the text checks.
            if (!look->hasText)
                continue;
            const RCPtr<LVisualPartDescriptor>& text = look->textForegroundPart;
            ASSERT_TRUE(text) << Narrow(look->name);
            // Text is drawn with a colour, so its foreground part must not name an image.
            EXPECT_TRUE(text->image.key.IsEmpty()) << Narrow(look->name);
            ASSERT_TRUE(text->colorizer) << Narrow(look->name);
            // A colorizer must exist and be of the solid kind.
            EXPECT_EQ(text->colorizer->colorType, ColorType::Solid) << Narrow(look->name);
        }
    });
}

// Every image a part cuts out lies inside a built-in image.
TEST_F(ShippedResources, ImagePartsLieInsideTheirImages)
{
    // A sample of parts that cut their pictures from built-in images.
    const char* names[] = {"Window.Background", "Badge", "Corvane.Button.Primary.Normal.Left",
                           "Corvane.Button.Secondary.Disabled.Right", "CE.Check.Grey", "CE.Check.Accent",
                           "CE.Arrow.SubMenu", "CE.Arrow.Right"};
    for (const char* name : names) {
        // Parts are found by their own names, not by the image they use.
        const RCPtr<LVisualPartDescriptor> part = factory->FindPart(WString(name));
        ASSERT_TRUE(part) << name;
        const std::string path = Narrow(part->image.key);
        // A key starting with "::" names a built-in image; the remainder is the resource name,
        // such as a file name like "ce.png".
        ASSERT_EQ(path.substr(0, 2), "::") << name;
        Platform::Resources::ResourceView view;
        // Lookup by file name works, as AreRegisteredUnderTheirResourceNames shows with "ce.png".
        ASSERT_TRUE(Platform::Resources::Find("GDIPLUS", path.substr(2), view)) << path;
        unsigned width = 0, height = 0;
        ASSERT_TRUE(PngSize(view, width, height)) << path;
        // The rectangle the part cuts from the image, in pixels.
        const RectT<long>& r = part->image.value;
        EXPECT_GE(r.x, 0) << name;
        EXPECT_GE(r.y, 0) << name;
        // For example, a rectangle at x 10 with width 20 in a 32-pixel-wide image passes, since 30
        // <= 32.
        EXPECT_LE(r.x + r.width, long(width)) << name;
        EXPECT_LE(r.y + r.height, long(height)) << name;
        // The part's declared width must equal the width of the rectangle it cuts.
        EXPECT_EQ(part->width, r.width) << name;
    }
}

}
}
