// The tools and unsupported hops of a catalog route, against the real planner.
#include "core/SupportAssessment.h"

#include <QTest>

namespace {

using Requirements = QList<QPair<QString, QString>>;  // tool id, reason
using Hops = QList<QPair<QString, QString>>;          // source, target

// Builds a conversion with only a fixed id and the given route set, so the cases differ in nothing
// but the route.
Conversion conversionWithRoute(const QStringList &route)
{
    Conversion conversion;
    conversion.id = QStringLiteral("test");
    conversion.route = route;
    return conversion;
}

} // namespace

class TestSupportAssessment : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a route, the installed tool ids, the expected requirements as an ordered list
    // of id and reason, and the expected unsupported hops as source and target.
    void assessment_data()
    {
        QTest::addColumn<QStringList>("route");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<Requirements>("requirements");
        QTest::addColumn<Hops>("unsupported");
        const QStringList none;
        QTest::newRow("single entry") << QStringList{"pdf"} << none << Requirements{} << Hops{};
        // A route of one entry or none has no hop, and both rows expect empty lists.
        QTest::newRow("empty route") << QStringList{} << none << Requirements{} << Hops{};
        // The requirement stays listed although ffmpeg is installed, so installing a tool does not
        // drop it.
        QTest::newRow("working tool still listed")
            << QStringList{"mp4", "gif"} << QStringList{"ffmpeg"}
            << Requirements{{"ffmpeg", "MP4 to GIF media conversion"}} << Hops{};
        // Hops are planned on lower-cased formats, while the reason shows them upper-cased, as in
        // MOV to GIF.
        QTest::newRow("upper-case route is planned lower-case")
            << QStringList{"MOV", "GIF"} << QStringList{"ffmpeg"}
            << Requirements{{"ffmpeg", "MOV to GIF media conversion"}} << Hops{};
        // Both hops, bmp to webp and webp to gif, go to magick, and the tool appears once with the
        // first hop's reason.
        QTest::newRow("tool named by two hops is listed once, first reason kept")
            << QStringList{"bmp", "webp", "gif"} << QStringList{"magick"}
            << Requirements{{"magick", "BMP to WEBP image conversion"}} << Hops{};
        QTest::newRow("unsupported hop in lower case")
            << QStringList{"MP3", "PNG"} << QStringList{"ffmpeg"} << Requirements{} << Hops{{"mp3", "png"}};
        // Only flac to wav is planned; the two later hops come back in route order.
        QTest::newRow("planned and unsupported hops together")
            << QStringList{"flac", "wav", "png", "mp3"} << QStringList{"ffmpeg"}
            << Requirements{{"ffmpeg", "FLAC to WAV media conversion"}} << Hops{{"wav", "png"}, {"png", "mp3"}};
        QTest::newRow("the tool set chooses the step: with ffmpeg")
            << QStringList{"wav", "m4a"} << QStringList{"ffmpeg"}
            << Requirements{{"ffmpeg", "WAV to M4A media conversion"}} << Hops{};
        // With the same route and no tools installed, afconvert is chosen instead, so the
        // installed set changes the step.
        QTest::newRow("the tool set chooses the step: without ffmpeg")
            << QStringList{"wav", "m4a"} << none << Requirements{{"afconvert", "WAV to M4A with Core Audio"}} << Hops{};
    }
    void assessment()
    {
        QFETCH(QStringList, route);
        QFETCH(QStringList, installed);
        QFETCH(Requirements, requirements);
        QFETCH(Hops, unsupported);
        const ConversionSupportAssessment result = ConversionEngine::supportAssessment(
            conversionWithRoute(route), QSet<QString>(installed.begin(), installed.end()));
        Requirements gotRequirements;
        for (const ConversionToolRequirement &requirement : result.requirements) {
            // Each requirement must carry the registry's own record for its id, so every field is
            // compared, not just the id.
            QCOMPARE(requirement.tool, EngineTool::lookup(requirement.tool.id));
            gotRequirements.append({requirement.tool.id, requirement.reason});
        }
        Hops gotHops;
        for (const UnsupportedConversionStep &step : result.unsupportedSteps)
            gotHops.append({step.source, step.target});
        // These are ordered lists, so the order of requirements and hops is part of the test.
        QCOMPARE(gotRequirements, requirements);
        QCOMPARE(gotHops, unsupported);
    }

    void registryRecordsCarryTheirDetails()
    {
        // With nothing installed, mp4 to gif still needs ffmpeg, and the record must have an
        // install command.
        const auto result = ConversionEngine::supportAssessment(conversionWithRoute({"mp4", "gif"}), {});
        QCOMPARE(result.requirements.size(), 1);
        QCOMPARE(result.requirements[0].tool, EngineTool::byID().value("ffmpeg"));
        QVERIFY(result.requirements[0].tool.installCommand.has_value());
    }
};

QTEST_GUILESS_MAIN(TestSupportAssessment)
#include "tst_supportassessment.moc"
