// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: brings up the toolkit, owns the program's forms and runs the loop.
#pragma once

#include "form.h"
#include "program_identity.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TFontSetupAhead;
class TStartUpCrashGuard;

class QApplication;

// Flags and answers of MessageBox.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr int IDOK = 1;

class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Brings up the toolkit for the program `identity` names; an application that already exists
    // (as in tests) is used as it is. Without a display to open windows on, ends the process
    // with one clear line.
    void Initialize(const TProgramIdentity& identity);

    // Creates a form of the given class, stores it in `reference` and keeps it until Run ends.
    // The first form created is the main window: closing it ends Run.
    template <class TFormClass> void CreateForm(TFormClass*& reference) {
        auto form = std::make_unique<TFormClass>();
        reference = form.get();
        Adopt(std::move(form), [&reference] { reference = nullptr; });
    }

    // Shows the main window and processes events until it is closed; then destroys every form.
    void Run();

    // Shows an application-modal message box over the active window and returns once it has
    // been closed. MB_OK: one OK button, no icon.
    int MessageBox(const QString& text, const QString& caption, unsigned flags);

    TForm* MainForm() const { return mainForm_; }

    // Destroys the forms, newest first, and clears the references they were stored in.
    void DestroyForms();

private:
    struct OwnedForm {
        std::unique_ptr<TForm> form;
        std::function<void()> forgetReference;
    };

    void Adopt(std::unique_ptr<TForm> form, std::function<void()> forgetReference);

    // Made before the toolkit and kept until after it, as long as the X11 plugin can reach
    // into a connection whose server has gone.
    std::unique_ptr<TStartUpCrashGuard> crashGuard_;
    std::unique_ptr<QApplication> ownedToolkit_;
    // The fonts' set-up while the forms are created and shown; gone before the toolkit.
    std::unique_ptr<TFontSetupAhead> fontSetup_;
    std::vector<OwnedForm> forms_;
    TForm* mainForm_ = nullptr;
};

extern TApplication Application;
