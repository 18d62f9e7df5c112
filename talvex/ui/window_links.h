#pragma once
// How Talvex_3D's two windows reach each other: each implements the interface the other one
// calls, and the two are linked both ways when the video window is made. Each window unlinks
// itself from the other in its destructor, so neither calls a window that is gone.

class VINTOREL;

namespace talvex {

class BuildWindow;

// The main window, as the video window sees it.
class PanoramaWindow
{
public:
    // The preview decoder client with its decoder running (started again when it has ended).
    virtual VINTOREL *previewClient() = 0;
    // The picture takes the model's size, shows the current layer and is laid out again.
    virtual void ShowModelPicture() = 0;
    // The tabs "1" .. ViewPoints, the current one CurItem.
    virtual void RebuildTabs() = 0;
    // Shows the current layer of the model again (pixels changed, sizes not).
    virtual void N38Click() = 0;
    // Links (or, with null, unlinks) the window that runs the builds.
    virtual void linkBuildWindow(BuildWindow *window) = 0;

protected:
    ~PanoramaWindow() = default;
};

// The video window, as the main window sees it.
class BuildWindow
{
public:
    // True while a build runs.
    virtual bool Building() const = 0;
    // Ends a running build without a message: its workers are stopped and joined.
    virtual void StopBuild() = 0;
    // Closes the video of the preview client ("Новый"), withdrawing an open under way; returns
    // at once (the client is closed on the preview's own thread).
    virtual void CloseVideo() = 0;
    // True while a video is open in the preview client.
    virtual bool VideoOpen() const = 0;
    // True while the preview client is used on the preview's thread (an open, a frame, a
    // close): nothing else may use it meanwhile.
    virtual bool PreviewBusy() const = 0;
    // At the program's end, once the preview client has been stopped (VINTOREL::Stop): the
    // work under way with it ends and is joined, and none is started any more.
    virtual void EndPreview() = 0;
    // Shows the window in front.
    virtual void showInFront() = 0;
    // Closes the window when it is shown.
    virtual void closeIfShown() = 0;
    // Links (or, with null, unlinks) the main window.
    virtual void linkPanoramaWindow(PanoramaWindow *window) = 0;

protected:
    ~BuildWindow() = default;
};

} // namespace talvex
