// The modal alerts of the desktop programs (QMessageBox), showing the application's icon as the
// desktop's own alerts of an app do. Header-only, so that the control library itself needs no Qt
// Widgets: only the programs that include this link it. Use on the GUI thread of a QApplication.
#pragma once

#include <string>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace zephrin::MacControlAlerts {

inline void setAppIcon(QMessageBox& box) {
    if (!QApplication::windowIcon().isNull()) box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
}

// title as the message, text as the informative text, and the one button "知道了".
inline void inform(const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Information, QString::fromStdString(title), QString::fromStdString(title));
    setAppIcon(box);
    box.setInformativeText(QString::fromStdString(text));
    box.addButton(QStringLiteral("知道了"), QMessageBox::AcceptRole);
    box.exec();
}

// The buttons confirm (first) and cancel; true when the user chose confirm.
inline bool ask(const std::string& title, const std::string& text, const std::string& confirm, const std::string& cancel) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(title), QString::fromStdString(title));
    setAppIcon(box);
    box.setInformativeText(QString::fromStdString(text));
    QPushButton* confirmButton = box.addButton(QString::fromStdString(confirm), QMessageBox::AcceptRole);
    box.addButton(QString::fromStdString(cancel), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == confirmButton;
}

} // namespace zephrin::MacControlAlerts
