#!/bin/sh
# Draws the red-packet pictures with ImageMagick, at twice their shown size:
#   icon_grab_red_bg.png  the claim dialog's panel (300 x 476): red with a lighter bowed flap at the top
#   icon_open_red.png     the open button (87 x 87): a gold coin with a yuan mark
#   icon_red_luck.png     the best-luck mark (13 x 13): a gold star
set -e
cd "$(dirname "$0")"
convert -size 600x952 xc:'#E8453C' \
  -fill '#FFD98A' -draw 'ellipse 300,120 562,523 0,360' \
  -fill '#F0584D' -draw 'ellipse 300,120 560,520 0,360' \
  -strip icon_grab_red_bg.png
convert -size 174x174 xc:none \
  -fill '#D9A441' -draw 'circle 87,87 87,3' \
  -fill '#F2CF86' -draw 'circle 87,87 87,13' \
  -stroke '#B9802A' -strokewidth 9 -fill none \
  -draw 'line 58,50 87,88' -draw 'line 116,50 87,88' -draw 'line 87,88 87,130' \
  -draw 'line 62,96 112,96' -draw 'line 62,114 112,114' \
  -strip icon_open_red.png
convert -size 39x39 xc:none -fill '#F2A93B' \
  -draw 'polygon 19.5,2 24,14.5 37,14.5 26.5,22.5 30.5,36 19.5,28 8.5,36 12.5,22.5 2,14.5 15,14.5' \
  -strip icon_red_luck.png
