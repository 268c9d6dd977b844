; Controller program for the 200 kHz converter, 12 or 14 bits (image DSPProgramC).
ADC_BITS	equ	14	; converter resolution this option runs at
IMAGE_WORDS	equ	483	; length of the loaded image, words
	include	'Controller.asm'
