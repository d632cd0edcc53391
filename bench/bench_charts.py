# bench_charts - new data for one chart: velmora.set_chart_data against python-pptx's chart.replace_data.
"""Usage: python bench/bench_charts.py [--repeat N] [--warmup N] [--small]

A deck of 20 slides (--small: 3), each with a column chart of 4 series over 12 categories and its
embedded workbook, made by python-pptx and kept in bench/.cache/. Both sides write 6 series over
24 categories into the chart on the last slide and save a new deck: velmora.set_chart_data (the
chart's caches, formulas and workbook cells in one pass over the package) and python-pptx (open,
chart.replace_data, which writes a new workbook with XlsxWriter, save). Both outputs must read
back with python-pptx to the same categories and values. Needs python-pptx and XlsxWriter.
"""
from __future__ import annotations

from pathlib import Path

from common import Side, cached, compare, print_timings, ratio_line, repeat_parser, scratch_folder

CATEGORIES = [f"Week {i}" for i in range(24)]
SERIES = {f"Region {s}": [float(s * 100 + i) for i in range(24)] for s in range(6)}


def make_chart_deck(path: Path, slides: int) -> None:
    from pptx import Presentation
    from pptx.chart.data import CategoryChartData
    from pptx.enum.chart import XL_CHART_TYPE
    from pptx.util import Inches

    prs = Presentation()
    for n in range(slides):
        slide = prs.slides.add_slide(prs.slide_layouts[6])
        data = CategoryChartData()
        data.categories = [f"M{i}" for i in range(12)]
        for s in range(4):
            data.add_series(f"S{s}", [s + i for i in range(12)])
        frame = slide.shapes.add_chart(XL_CHART_TYPE.COLUMN_CLUSTERED, Inches(1), Inches(1), Inches(8), Inches(5), data)
        frame.name = "Sales"
    path.parent.mkdir(parents=True, exist_ok=True)
    prs.save(path)


def read_back(output: Path, _returned) -> tuple:
    from pptx import Presentation

    slide = Presentation(output).slides[-1]
    chart = next(s for s in slide.shapes if s.name == "Sales").chart
    return tuple(chart.plots[0].categories), tuple((s.name, tuple(s.values)) for s in chart.plots[0].series)


def main() -> None:
    options = repeat_parser(__doc__.splitlines()[0]).parse_args()
    slides = 3 if options.small else 20
    deck = cached(f"charts-{slides}.pptx", lambda path: make_chart_deck(path, slides))
    last = slides - 1

    import velmora

    def with_velmora(output: Path):
        return velmora.set_chart_data(deck, output, last, "Sales", categories=CATEGORIES, series=SERIES)

    def with_python_pptx(output: Path):
        from pptx import Presentation
        from pptx.chart.data import CategoryChartData

        prs = Presentation(deck)
        chart = next(s for s in prs.slides[last].shapes if s.name == "Sales").chart
        data = CategoryChartData()
        data.categories = CATEGORIES
        for name, values in SERIES.items():
            data.add_series(name, values)
        chart.replace_data(data)
        prs.save(output)

    print(f"deck: {deck.name}, {deck.stat().st_size / 1e6:.2f} MB; 6 series x 24 categories into the last chart")
    with scratch_folder() as scratch:
        timings = compare([Side("velmora.set_chart_data", with_velmora, outcome=read_back),
                           Side("python-pptx replace_data", with_python_pptx, outcome=read_back)],
                          options.repeat, options.warmup, scratch)
    print_timings(timings)
    print(ratio_line("python-pptx / velmora", timings["python-pptx replace_data"], timings["velmora.set_chart_data"]))


if __name__ == "__main__":
    main()
