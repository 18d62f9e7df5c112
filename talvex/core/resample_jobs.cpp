/*
 * Supplies the waiting messages of the table-building job and the panorama-resizing job.
 */
#include "resample_jobs.h"

namespace talvex {

QString MakeTableJob::WaitText() const
{
    return QStringLiteral("Дождитесь окончания построения таблицы.");
}

QString ResizePanoJob::WaitText() const
{
    return QStringLiteral("Дождитесь окончания изменения размера.");
}

} // namespace talvex
