; DO-loop ends: where the loop's last instruction sits and what it does. The loop end is checked
; once after each instruction that ends at LA + 1 without jumping, with LA as that instruction left
; it. Cases the manual restricts (nested loops ending together, LA written in the loop, a jump or
; ENDDO at the loop's end, a DO without a body) are kept as the emulator has always run them.
	org	p:$0000
	move	#>1,x0
	move	#>2,x1
; a two-word instruction ends the loop
	clr	a
	do	#3,twoword
	add	x1,a
	move	a1,x:$40
twoword
; a repeated instruction ends the loop
	clr	a
	do	#3,repend
	rep	#2
	add	x0,a
repend
	move	a1,x:$41
; nested loops ending at the same address: one check, the inner loop's
	clr	b
	do	#3,same
	do	#4,same
	add	x0,b
same
	move	b1,x:$42
	movec	lc,x:$43
	enddo
; LA written inside the loop, onto the writing instruction itself
	clr	a
	move	#>lamove,y0
	do	#4,laend
	add	x1,a
lamove	movec	y0,la
	add	x1,a
laend
	move	a1,x:$44
; a jump at the loop's end leaves the loop running
	do	#3,jumpend
	nop
	jmp	<jumpend
jumpend
	movec	lc,x:$45
	enddo
; ENDDO at the outer loop's end ends the outer loop after the inner one
	clr	b
	do	#2,outer
	do	#5,inner
	add	x0,b
inner
	enddo
outer
	move	b1,x:$46
; a DO without a body: its own extension word is LA
	do	#3,nobody
nobody
	movec	lc,x:$47
	enddo
	movec	sp,x:$48
	stop

; expect x:$40=$6 x:$41=$6 x:$42=$4 x:$43=$3 x:$44=$a x:$45=$3 x:$46=$5 x:$47=$2 x:$48=$0
; expect sp=$0 la=$0 lc=$0
