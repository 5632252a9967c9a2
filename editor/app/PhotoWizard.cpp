/*
 * Renders the 3D view off-screen at a chosen size and writes the picture as a PNG file, either
 * directly through TakeSnapshot or through the snapshot dialog. The dialog fills its two size
 * boxes from the view's panel size each time it is shown and lets the file name be typed or
 * browsed for. OK runs TakeShot, which checks the boxes and the name and then calls TakeSnapshot.
 * Any failure is shown in a message box and keeps the dialog open. While the picture is drawn, two
 * scope guards make the view's GL context current and swap in the shot's back buffer size; both
 * are undone before the file is written.
 */
#include "app/PhotoWizard.h"

#include "core/Paths.h"
#include "core/StrUtils.h"
#include "platform/FileDialogService.h"
#include "platform/MessageBoxService.h"
#include "render/SceneView.h"
#include "widgets/NumInp.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QSaveFile>

#include <algorithm>

namespace
{
constexpr const char* Caption = "Snapshot";
constexpr const char* ErrorCaption = "Snapshot error";

// The view's back buffer size for the shot, put back afterwards (with the camera's aspect,
// which the shot's frame changed).
class TBackBufferScope
{
public:
    // Saves the view's present back buffer size before overwriting it. The destructor can then put
    // it back even when RenderToImage throws.
    TBackBufferScope(TSceneView& view, unsigned width, unsigned height)
        : FView(view), FWidth(view.BackBufferWidth), FHeight(view.BackBufferHeight)
    {
        view.BackBufferWidth = width;
        view.BackBufferHeight = height;
    }
    ~TBackBufferScope()
    {
        FView.BackBufferWidth = FWidth;
        FView.BackBufferHeight = FHeight;
        // Destroyed before TCurrentContext, which is declared first, so the aspect is reset while
        // the context is still current. max(1u, …) keeps a zero-sized buffer from dividing by
        // zero.
        FView.Camera.SetAspect(float(std::max(1u, FWidth)) / float(std::max(1u, FHeight)));
    }
    TBackBufferScope(const TBackBufferScope&) = delete;
    TBackBufferScope& operator=(const TBackBufferScope&) = delete;

private:
    TSceneView& FView;
    unsigned FWidth;
    unsigned FHeight;
};

// A view drawn by a window's GL context draws only while that context is current.
class TCurrentContext
{
public:
    // A view that is not a QOpenGLWidget, or has no valid context yet, leaves FWidget null. In
    // that case neither makeCurrent nor doneCurrent is called.
    explicit TCurrentContext(TSceneView& view) : FWidget(dynamic_cast<QOpenGLWidget*>(&view))
    {
        if (FWidget && FWidget->context() && FWidget->context()->isValid())
            FWidget->makeCurrent();
        else
            FWidget = nullptr;
    }
    ~TCurrentContext()
    {
        if (FWidget)
            FWidget->doneCurrent();
    }
    TCurrentContext(const TCurrentContext&) = delete;
    TCurrentContext& operator=(const TCurrentContext&) = delete;

private:
    QOpenGLWidget* FWidget;
};

std::string SizeText(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}
} // namespace

bool TakeSnapshot(TSceneView& view, int width, int height, const std::string& fileName,
                  std::string& error)
{
    error.clear();
    // Checked against the dialog's own limits (16 to 4096). For example, 4097 x 480 gives "… not
    // 4097 x 480.".
    if (width < TPhotoWizard::MinSize || width > TPhotoWizard::MaxSize ||
        height < TPhotoWizard::MinSize || height > TPhotoWizard::MaxSize)
    {
        error = "A snapshot must be between " + std::to_string(TPhotoWizard::MinSize) + " and " +
                std::to_string(TPhotoWizard::MaxSize) + " pixels wide and high, not " +
                SizeText(width, height) + ".";
        return false;
    }
    if (Trim(fileName).empty())
    {
        error = "There is no file name to save the snapshot as.";
        return false;
    }
    if (!view.Active())
    {
        error = "The 3D view is not running, so no snapshot can be taken.";
        return false;
    }
    QImage picture;
    bool drawn = false;
    {
        // The braces end both guards before Invalidate. By then the size and aspect are back and
        // the context is released, so the view redraws at its own size.
        TCurrentContext current(view);
        TBackBufferScope size(view, unsigned(width), unsigned(height));
        drawn = view.RenderToImage(picture);
    }
    view.Invalidate();
    // A render that reports success but returns another size is refused as well. This means no
    // file is ever written at a size that was not asked for.
    if (!drawn || picture.width() != width || picture.height() != height)
    {
        error = "The 3D view could not be drawn at " + SizeText(width, height) +
                " pixels for the snapshot.";
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit. Because commit
    // is skipped when open or save fails, the old file stays untouched in that case.
    const QString path = QString::fromStdString(ResolvePathForWrite(fileName));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit())
    {
        // Read before returning, while the QSaveFile still holds the failed step's message. An
        // empty reason ends the sentence with a plain full stop.
        const QString reason = file.errorString();
        error = "The snapshot could not be written to " + fileName +
                (reason.isEmpty() ? std::string(".") : ": " + reason.toStdString());
        return false;
    }
    return true;
}

TPhotoWizard::TPhotoWizard(TSceneView& view, TMessageBoxService& messages,
                           TFileDialogService& dialogs, QWidget* parent)
    : QDialog(parent), FView(view), FMessages(messages), FDialogs(dialogs)
{
    setObjectName("PhotoWizard");
    setWindowTitle(Caption);
    auto* layout = new QGridLayout(this);
    // Both boxes start at MinSize. TakeViewSize below replaces that with the view's size.
    auto sizeBox = [&](const char* name, const char* label, int row)
    {
        auto* box = new TNumInp(this);
        box->setObjectName(name);
        box->Messages = &FMessages;
        box->SetDatatype(TNumDataType::dtLongint);
        box->SetRange(MinSize, MaxSize);
        box->SetValidate(true);
        box->SetValue(MinSize);
        layout->addWidget(new QLabel(label, this), row, 0);
        layout->addWidget(box, row, 1);
        return box;
    };
    WidthEdit = sizeBox("WidthEdit", "Width", 0);
    HeightEdit = sizeBox("HeightEdit", "Height", 1);

    layout->addWidget(new QLabel("File name", this), 2, 0);
    auto* fileRow = new QHBoxLayout();
    FileEdit = new QLineEdit(this);
    FileEdit->setObjectName("FileEdit");
    FileEdit->setMinimumWidth(240);
    BrowseBtn = new QPushButton("Browse...", this);
    BrowseBtn->setObjectName("BrowseBtn");
    // Without this, focusing Browse would make it the default button, and Enter would open the
    // file dialog instead of pressing OK.
    BrowseBtn->setAutoDefault(false);
    fileRow->addWidget(FileEdit, 1);
    fileRow->addWidget(BrowseBtn);
    layout->addLayout(fileRow, 2, 1);

    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton(QDialogButtonBox::Ok);
    OKBtn->setObjectName("OKBtn");
    CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
    CancelBtn->setObjectName("CancelBtn");
    layout->addWidget(buttons, 3, 0, 1, 2);

    connect(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseClick(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &TPhotoWizard::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TPhotoWizard::reject);
    // Called here and again in Execute, so every showing starts from the view's current size
    // rather than the sizes typed last time.
    TakeViewSize();
}

void TPhotoWizard::TakeViewSize()
{
    // A panel 10 pixels wide still shows 16, and one 5000 wide shows 4096.
    WidthEdit->SetValue(std::clamp(FView.PanelWidth(), MinSize, MaxSize));
    HeightEdit->SetValue(std::clamp(FView.PanelHeight(), MinSize, MaxSize));
}

bool TPhotoWizard::Execute()
{
    TakeViewSize();
    // Accepted only through accept(), which in turn runs only after TakeShot succeeds. So a true
    // result means the file was written.
    return exec() == QDialog::Accepted;
}

std::string TPhotoWizard::WithPngExtension(const std::string& name)
{
    // The comparison ignores case, so "shot.PNG" stays as it is, while "shot" becomes "shot.png".
    return LowerCase(ExtractFileExt(name)) == ".png" ? name : name + ".png";
}

void TPhotoWizard::BrowseClick()
{
    TFileDialogRequest request;
    request.Title = "Save the snapshot as";
    request.Filter = Filter;
    request.FileName = FileEdit->text().toStdString();
    std::string name;
    // A cancelled dialog or a blank name leaves the typed name as it was.
    if (FDialogs.SaveFile(request, name) && !Trim(name).empty())
        FileEdit->setText(QString::fromStdString(WithPngExtension(name)));
}

bool TPhotoWizard::TakeShot()
{
    // The boxes check their text and say what they refuse.
    if (!WidthEdit->ValidateText() || !HeightEdit->ValidateText())
        return false;
    const std::string typed = Trim(FileEdit->text().toStdString());
    if (typed.empty())
    {
        FMessages.ShowMessageBox("Please enter a file name for the snapshot.", Caption, false,
                                 false);
        FileEdit->setFocus();
        return false;
    }
    const std::string fileName = WithPngExtension(typed);
    // The edit is given the name actually used, with ".png" added, before the attempt. After a
    // failure the box therefore shows that name.
    FileEdit->setText(QString::fromStdString(fileName));
    std::string error;
    if (!TakeSnapshot(FView, int(WidthEdit->AsLongint()), int(HeightEdit->AsLongint()), fileName,
                      error))
    {
        FMessages.ShowMessageBox(error, ErrorCaption, false, false);
        return false;
    }
    return true;
}

void TPhotoWizard::accept()
{
    // Cancel goes through reject unchanged. Only OK is held back when the shot fails.
    if (TakeShot())
        QDialog::accept();
}
