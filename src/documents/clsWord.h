#pragma once
// The program's one connection to the word processor: our own .docx layer (platform/office/Docx.h)
// with the documents it holds, the templates of the specification documents and the folders they
// live in. The specification writer and reader make it when Ses().WordApp is empty.
//
// Templates are named as the program always named them ("Гр_Спец.dot", "Гр_Спец_10.dot",
// "Спец.dot"); they are looked up in the template folder (setting TemplateFolder, environment
// OSL_TEMPLATEFOLDER), as .dotx beside the given name, and the three built-in ones are written
// there when missing. Written documents go to the document folder (setting DocumentFolder,
// environment OSL_DOCUMENTFOLDER; default the user's documents folder "OSL").

#include "platform/office/Docx.h"

#include <QString>
#include <QStringList>

#include <memory>

class clsWord {
public:
    clsWord();
    ~clsWord();
    clsWord(const clsWord&) = delete;
    clsWord& operator=(const clsWord&) = delete;

    docx::Document& ActiveDocument();  // error 4248 when there is none
    docx::Selection& Selection();
    // A new document from the template of that name (without folder); it becomes the active one.
    void CreateDOC(const QString& templet);
    // Opens a document file; it becomes the active one.
    void OpenDOC(const QString& docName, bool RO);
    void CloseDOC(docx::Document& docFile);

    // Saves the document into the document folder under a new name made of baseName and the time,
    // and opens it with the desktop. Returns the path. Errors of the save as docx::Error; a document
    // saved but not opened is no error: openError (when given) gets the reason, else an information
    // box names the file.
    QString ShowDocument(docx::Document& doc, const QString& baseName, QString* openError = nullptr);

    static QString TemplateFolder();
    static QString DocumentFolder();
    // Full path of the template file for a name such as "Гр_Спец.dot"; writes a built-in template
    // into the template folder when it is missing there. Error 5174 for an unknown missing one.
    static QString TemplatePath(const QString& templet);
    // Writes the built-in template of that base name ("Гр_Спец", "Гр_Спец_10", "Спец") to path.
    static void WriteBuiltInTemplate(const QString& baseName, const QString& path);
    static QStringList BuiltInTemplates();
    // The user-defined document property in which the built-in templates name themselves
    // ("Гр_Спец.dot"); documents made from them keep it.
    static constexpr const char* kTemplateMark = "oslTemplate";
    // The property in which the built-in templates give the rows of their specification table that
    // the first sheet and every further sheet hold ("28 31"): the writer ends the table on the sheet
    // of its last line.
    static constexpr const char* kSheetRowsMark = "oslSheetRows";

private:
    std::unique_ptr<docx::Application> mobjWordApp;
};
