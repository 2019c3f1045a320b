#pragma once
// The program on the demo installation with the specification documents written into a folder of
// the test's own (OSL_TEST_KEEP_DOCS names another, to look at them).

#include "common/DemoInstallation.h"

#include "documents/frmSpc.h"

class DemoDocs : public DemoInstallation {
protected:
    void SetUp() override
    {
        DemoInstallation::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        qputenv("OSL_TEMPLATEFOLDER", m_dir.filePath(QStringLiteral("templates")).toUtf8());
        const QByteArray keep = qgetenv("OSL_TEST_KEEP_DOCS"); // where to look at them
        m_out = keep.isEmpty() ? m_dir.filePath(QStringLiteral("out")) : QString::fromLocal8Bit(keep);
        qputenv("OSL_DOCUMENTFOLDER", m_out.toUtf8());
    }
    void TearDown() override
    {
        frmSpc::Unload();
        Ses().WordApp.reset();
        DemoInstallation::TearDown();
        qunsetenv("OSL_TEMPLATEFOLDER");
        qunsetenv("OSL_DOCUMENTFOLDER");
    }
    QTemporaryDir m_dir;
    QString m_out;
};
