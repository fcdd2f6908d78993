// dulbet: a first lesson in Esperanto.
#include "app/run.h"
#include "media/sound/decoderprocess.h"
#include "media/sound/qtsound.h"

int main(int argc, char **argv)
{
    // The concrete sound back-end is named only in this factory; runLesson calls it once the file
    // list is known.
    return dulbet::runLesson(argc, argv, [](const std::string &program, const std::vector<std::string> &files) {
        return std::make_unique<dulbet::QtSoundSystem>(dulbet::DecoderProcess::besideProgram(program), files);
    });
}
