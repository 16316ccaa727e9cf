// The editor frame's pieces without a display: the 3D view's device and its
// resets, picture windows drawn through GetDC, tool windows owned by the
// frame, and the grab's rect lines from the model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d8/d3d8view.h"
#include "platform/win32/windlg.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winview.h"

namespace {

LRESULT Plain(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A view procedure as a program writes it: its WM_SIZE resizes the device.
LRESULT ResizingView(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) d3d8view_Resize(LOWORD(lParam), HIWORD(lParam));
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class WinViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (UINT style : {0u, (UINT)CS_OWNDC}) {
            WNDCLASSEX wc{};
            wc.cbSize = sizeof wc;
            wc.style = style;
            wc.lpfnWndProc = Plain;
            wc.lpszClassName = style ? "ViewTestPane" : "ViewTestFrame";
            ASSERT_NE(RegisterClassEx(&wc), 0);
        }
        frame = CreateWindowEx(0, "ViewTestFrame", "Frame", WS_CAPTION | WS_SYSMENU, 100, 50, 806, 622, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override {
        d3d8view_Destroy();
        winuser_Shutdown();
    }
    HWND frame = nullptr;
};

// What the device callbacks heard, in order.
struct Heard {
    std::vector<std::string> lines;
};
template <char Name>
void Release(IDirect3DDevice8*, void* user) {
    static_cast<Heard*>(user)->lines.push_back(std::string("release ") + Name);
}
template <char Name>
void Restore(IDirect3DDevice8*, void* user) {
    static_cast<Heard*>(user)->lines.push_back(std::string("restore ") + Name);
}

D3DSURFACE_DESC BackBuffer() {
    D3DSURFACE_DESC desc{};
    IDirect3DSurface8* back = nullptr;
    if (d3d8view_Device()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK) {
        back->GetDesc(&desc);
        back->Release();
    }
    return desc;
}

TEST_F(WinViewTest, TheViewsDeviceIsResetToEachNewSizeBetweenItsCallbacks) {
    HWND view = winview_CreateGLView(frame, 3, 166, 37, 464, 314, ResizingView);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(winview_IsGLView(view));
    EXPECT_FALSE(winview_IsGLView(frame));
    // Headless the view has no OpenGL context, so the device is the null one.
    EXPECT_EQ(winview_GLCreateContext(view), nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_NULL);
    ASSERT_NE(d3d, nullptr);
    ASSERT_TRUE(d3d8view_Create(d3d, view));
    EXPECT_EQ(BackBuffer().Width, 464u);
    EXPECT_EQ(BackBuffer().Height, 314u);

    Heard heard;
    ASSERT_TRUE(d3d8view_AddCallbacks(Release<'a'>, Restore<'a'>, &heard));
    ASSERT_TRUE(d3d8view_AddCallbacks(Release<'b'>, Restore<'b'>, &heard));
    ASSERT_TRUE(d3d8view_AddCallbacks(Release<'c'>, nullptr, &heard));

    // Newest released first, restored in order; the back buffer takes the new size.
    ASSERT_TRUE(d3d8view_Resize(664, 514));
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"release c", "release b", "release a", "restore a", "restore b"}));
    EXPECT_EQ(BackBuffer().Width, 664u);
    EXPECT_EQ(BackBuffer().Height, 514u);
    EXPECT_EQ(d3d8view_ResetCount(), 1);

    // The same size does nothing at all.
    heard.lines.clear();
    EXPECT_TRUE(d3d8view_Resize(664, 514));
    EXPECT_TRUE(heard.lines.empty());
    EXPECT_EQ(d3d8view_ResetCount(), 1);

    // A resize through the window reaches the view's procedure, which passes WM_SIZE on.
    MoveWindow(view, 166, 37, 500, 300, TRUE);
    EXPECT_EQ(BackBuffer().Width, 500u);
    EXPECT_EQ(d3d8view_ResetCount(), 2);
    MoveWindow(view, 166, 37, 500, 300, TRUE);
    EXPECT_EQ(d3d8view_ResetCount(), 2);
    d3d8view_Destroy();
    d3d->Release();
}

TEST_F(WinViewTest, AFailedResetLeavesTheViewUndrawnSaysSoOnceAndTheNextResizeTriesAgain) {
    HWND view = winview_CreateGLView(frame, 3, 0, 0, 320, 200, nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_NULL);
    ASSERT_TRUE(d3d8view_Create(d3d, view));
    Heard heard;
    d3d8view_AddCallbacks(Release<'a'>, Restore<'a'>, &heard);

    ::testing::internal::CaptureStderr();
    d3d8_FailNextReset(d3d8view_Device(), D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(d3d8view_Resize(400, 250));
    EXPECT_FALSE(d3d8view_CanDraw());
    d3d8_FailNextReset(d3d8view_Device(), D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(d3d8view_Resize(410, 260));
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("could not be reset to 400 x 250"), std::string::npos) << said;
    EXPECT_EQ(said.find("410 x 260"), std::string::npos) << "said twice:\n" << said;
    // Released once for the whole run of failures, restored nowhere yet.
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"release a"}));

    // The next resize tries again, even back to the size the device had.
    EXPECT_TRUE(d3d8view_Resize(320, 200));
    EXPECT_TRUE(d3d8view_CanDraw());
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"release a", "restore a"}));
    EXPECT_EQ(BackBuffer().Width, 320u);
    EXPECT_EQ(d3d8view_ResetCount(), 3);
    d3d8view_Destroy();
    d3d->Release();
}

TEST_F(WinViewTest, PictureWindowsKeepWhatIsStretchedIntoThem) {
    const int bitmapsBefore = wingdi_GetBitmapCount();
    HWND pane = CreateWindowEx(0, "ViewTestPane", "", WS_CHILD | WS_VISIBLE, 4, 37, 154, 154, frame, (HMENU)1, nullptr,
                               nullptr);
    HWND plain = CreateWindowEx(0, "ViewTestFrame", "", WS_CHILD, 0, 0, 10, 10, frame, (HMENU)2, nullptr, nullptr);
    EXPECT_EQ(GetDC(plain), nullptr);  // no CS_OWNDC: nothing keeps its picture
    EXPECT_EQ(wingdi_WindowPicture(pane), nullptr);

    // A 128 x 128 green DIB stretched over the 154 x 154 pane covers all of it.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 128, -128, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    for (int i = 0; i < 128 * 128; i++) static_cast<uint32_t*>(bits)[i] = 0x00FF00;
    HDC source = CreateCompatibleDC(nullptr);
    SelectObject(source, dib);
    HDC dc = GetDC(pane);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(StretchBlt(dc, 0, 0, 154, 154, source, 0, 0, 128, 128, SRCCOPY));
    unsigned serial = wingdi_WindowPictureSerial(pane);
    EXPECT_TRUE(ReleaseDC(pane, dc));
    EXPECT_NE(wingdi_WindowPictureSerial(pane), serial);
    EXPECT_FALSE(ReleaseDC(pane, source));  // not the pane's
    HBITMAP picture = wingdi_WindowPicture(pane);
    int w = 0, h = 0;
    ASSERT_TRUE(wingdi_BitmapSize(picture, &w, &h));
    EXPECT_EQ(w, 154);
    EXPECT_EQ(h, 154);
    for (auto [x, y] : {std::pair{0, 0}, {153, 153}, {77, 77}, {153, 0}})
        EXPECT_EQ(wingdi_GetPixel(picture, x, y), 0x00FF00u);

    // A grown pane keeps what it showed in its top-left corner; the new part is black.
    MoveWindow(pane, 4, 37, 200, 160, TRUE);
    dc = GetDC(pane);
    ReleaseDC(pane, dc);
    picture = wingdi_WindowPicture(pane);
    ASSERT_TRUE(wingdi_BitmapSize(picture, &w, &h));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(wingdi_GetPixel(picture, 100, 100), 0x00FF00u);
    EXPECT_EQ(wingdi_GetPixel(picture, 180, 100), 0u);

    // The window's picture is the layer's: it goes with the window and never counts as the caller's bitmap.
    DeleteDC(source);
    DeleteObject(dib);
    EXPECT_EQ(wingdi_GetBitmapCount(), bitmapsBefore);
    dc = GetDC(pane);
    DestroyWindow(pane);
    EXPECT_EQ(wingdi_WindowPicture(pane), nullptr);
    EXPECT_EQ(SetPixel(dc, 1, 1, RGB(1, 2, 3)), (COLORREF)-1);  // a context left over draws nowhere
    DeleteDC(dc);
    EXPECT_EQ(wingdi_GetBitmapCount(), bitmapsBefore);
}

TEST_F(WinViewTest, ToolWindowsGoWithTheirOwnerAndEveryRectIsFromTheFramesClientArea) {
    HWND tool = CreateWindowEx(WS_EX_TOOLWINDOW, "ViewTestFrame", "Tools", WS_POPUP | WS_CAPTION, 570, 130, 160, 100,
                               frame, nullptr, nullptr, nullptr);
    ASSERT_NE(tool, nullptr);
    HWND inTool = CreateWindowEx(0, "ViewTestPane", "", WS_CHILD, 10, 20, 50, 40, tool, nullptr, nullptr, nullptr);
    HWND view = winview_CreateGLView(frame, 3, 166, 37, 464, 314, nullptr);
    HWND inView = CreateWindowEx(0, "ViewTestPane", "", WS_CHILD, 5, 6, 7, 8, view, nullptr, nullptr, nullptr);

    // The frame's client area starts inside its border and caption.
    RECT client{0, 0, 0, 0};
    ASSERT_TRUE(AdjustWindowRect(&client, WS_CAPTION | WS_SYSMENU, FALSE));
    const int ox = 100 - (int)client.left, oy = 50 - (int)client.top;
    struct Case {
        const char* what;
        HWND window;
        RECT expected;
    };
    const Case cases[] = {
        {"child", view, {166, 37, 166 + 464, 37 + 314}},
        {"grandchild", inView, {171, 43, 178, 51}},
        {"tool window", tool, {570 - ox, 130 - oy, 570 - ox + 160, 130 - oy + 100}},
        {"child of the tool window", inTool, {580 - ox, 150 - oy, 630 - ox, 190 - oy}},
    };
    for (const Case& c : cases) {
        RECT r{};
        ASSERT_TRUE(winview_ModelRect(frame, c.window, &r)) << c.what;
        EXPECT_EQ(r.left, c.expected.left) << c.what;
        EXPECT_EQ(r.top, c.expected.top) << c.what;
        EXPECT_EQ(r.right, c.expected.right) << c.what;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
    }

    // Headless the grab writes no picture but still names every window.
    ::testing::internal::CaptureStderr();
    const WinViewGrabItem items[] = {{"view", view}, {"toolframe", tool}};
    EXPECT_FALSE(winview_Grab(frame, "/nonexistent/grab.tga", items, 2));
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("rect view 166 37 464 314\n"), std::string::npos) << said;
    EXPECT_NE(said.find("rect toolframe " + std::to_string(570 - ox) + " " + std::to_string(130 - oy) + " 160 100\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("no display"), std::string::npos) << said;

    // A dialog is shown inside a tool window or a sheet, and on its own over any other window.
    static const DialogTemplate kBlank = {9301, "Blank", 0, 0, 0, 50, 30, nullptr, 0};
    windlg_RegisterTemplate(&kBlank);
    auto proc = [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR { return message == WM_INITDIALOG; };
    HWND inToolDialog = CreateDialogParam(nullptr, MAKEINTRESOURCE(9301), tool, proc, 0);
    HWND inFrameDialog = CreateDialogParam(nullptr, MAKEINTRESOURCE(9301), frame, proc, 0);
    EXPECT_TRUE(windlg_ShownInParent(inToolDialog));
    EXPECT_FALSE(windlg_ShownInParent(inFrameDialog));
    EXPECT_FALSE(windlg_ShownInParent(inTool));  // not a dialog

    // Destroying the frame destroys the tool window it owns, and the tool window's children.
    DestroyWindow(frame);
    EXPECT_FALSE(IsWindow(tool));
    EXPECT_FALSE(IsWindow(inTool));
    EXPECT_FALSE(IsWindow(inToolDialog));
    EXPECT_FALSE(winview_IsGLView(view));
}

}  // namespace
