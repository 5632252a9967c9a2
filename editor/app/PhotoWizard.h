// The snapshot dialog of the main window: a picture of the 3D view at a chosen size, written
// as a PNG file. TakeSnapshot does the work without the dialog (ze2 and the tests call it).
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;
class TFileDialogService;
class TMessageBoxService;
class TNumInp;
class TSceneView;

// Renders the view off-screen at width x height and writes the picture as a PNG file (through
// a temporary file, so a failed write leaves an old file alone). The view keeps its own size.
// False with the reason in error when the size is out of range, the view cannot draw, or the
// file cannot be written.
bool TakeSnapshot(TSceneView& view, int width, int height, const std::string& fileName,
                  std::string& error);

class TPhotoWizard : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MinSize = 16;
    static constexpr int MaxSize = 4096;
    static constexpr const char* Filter = "PNG image (*.png)|*.png";

    TPhotoWizard(TSceneView& view, TMessageBoxService& messages, TFileDialogService& dialogs,
                 QWidget* parent = nullptr);

    // Shows the dialog with the view's present size; true when a snapshot was written.
    bool Execute();
    // The size boxes take the view's present size (kept within MinSize .. MaxSize).
    void TakeViewSize();
    // The file dialog; a chosen name gets ".png" when it has another extension or none.
    void BrowseClick();
    // Checks the boxes, takes the snapshot and writes it; a problem is told through the
    // message box and leaves the dialog open. True when the file was written.
    bool TakeShot();
    // name with ".png" added unless it already ends so (in any case).
    static std::string WithPngExtension(const std::string& name);

    TNumInp* WidthEdit = nullptr;
    TNumInp* HeightEdit = nullptr;
    QLineEdit* FileEdit = nullptr;
    QPushButton* BrowseBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void accept() override;

private:
    TSceneView& FView;
    TMessageBoxService& FMessages;
    TFileDialogService& FDialogs;
};
